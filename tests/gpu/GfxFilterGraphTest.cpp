/*
 * Checks how a filter behaves as a node in a render graph, using real draws and a recording node
 * that logs the calls it receives. A raw-data input uploads bytes and passes its texture, size and
 * render call to its targets; the filter draws into its own framebuffer and passes the result on.
 * Pixels come back through a read that blocks the filter until it is freed. The order matters
 * throughout: shaders are set up before targets are attached, targets are attached before the
 * source is processed, and GPU resources are released at the end.
 */
#include "gpu/GfxFilter.h"

#include "GpuTestSupport.h"
#include "gpu/GfxShaderSources.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
// A graph node that writes down what it is told.
struct CallLog
{
    std::vector<std::string> calls;
    bool deleted = false;
};

// The log lives outside the node and is held by reference, so a test can still read it after the
// node has been deleted. It must outlive the node, since even the destructor writes to it.
class RecordingInput : public GfxInput
{
public:
    explicit RecordingInput(CallLog& log, bool ignores = false) : log(log), ignores(ignores) {}
    ~RecordingInput() override { log.deleted = true; }

    void renderFrame() override { log.calls.push_back("render"); }
    void setInputTexture(GLuint texture, int index) override
    {
        log.calls.push_back("texture " + std::to_string(texture) + " at " + std::to_string(index));
    }
    void setInputSize(GfxSize size, int index) override
    {
        // Sizes are cut to whole numbers, so a call reads like "size 8x6 at 0" and can be compared
        // as plain text.
        log.calls.push_back("size " + std::to_string(int(size.width)) + "x" + std::to_string(int(size.height)) +
                            " at " + std::to_string(index));
    }
    // Fixed at construction, because the filter may ask for it as early as the moment of
    // attachment.
    bool ignoresUpdates() override { return ignores; }

private:
    CallLog& log;
    bool ignores;
};

class SetupCountingFilter : public GfxFilter
{
public:
    // Counts set-ups without calling the base version. The test below still finds a framebuffer,
    // so making one does not depend on this hook.
    void setupForSize(GfxSize) override { ++setups; }
    int setups = 0;
};

// Writes the uniforms straight into the colour, so a pixel read-back shows their values. The count
// is divided by 255 and returns as the same byte, 51 as 51. The texture read is multiplied by
// zero: it uses the sampler and the coordinate without changing the colour.
const char* const uniformProbeFragment =
    "precision highp float;\n"
    "uniform float level;\n"
    "uniform vec2 point;\n"
    "uniform int count;\n"
    "uniform sampler2D inputImageTexture;\n"
    "varying vec2 textureCoordinate;\n"
    "void main() { gl_FragColor = vec4(level, point.x, point.y, float(count) / 255.0)\n"
    "                           + 0.0 * texture2D(inputImageTexture, textureCoordinate); }\n";

// Copies the four bytes into one integer so that a whole pixel compares at once; memcpy avoids
// reading bytes through a pointer of another type.
uint32_t pixelAt(const SxImageRgbaBytes& image, int x, int y)
{
    uint32_t value = 0;
    std::memcpy(&value, image.getLinePointer(y) + x * 4, 4);
    return value;
}
} // namespace

using GfxFilterGraph = GpuTest;

TEST_F(GfxFilterGraph, APassThroughChainGivesTheImageBackExactly)
{
    // The sides are unequal, so swapping width and height anywhere in the chain would show.
    const ImagePtr image = makeNoiseImage(301, 203, 11);
    GfxFilter first, second;
    first.initWithFragmentShader(gfxPassThroughFragmentShader);
    second.initWithFragmentShader(gfxPassThroughFragmentShader);
    first.addTarget(&second);

    // The helper is given the head and the tail of the chain. Attaching the second filter
    // beforehand is what makes the pixels pass through both.
    const ImagePtr result = renderWhole(*image, &first, &second);
    EXPECT_EQ(countDifferentBytes(*result, *image), 0u);

    first.releaseResources();
    second.releaseResources();
}

TEST_F(GfxFilterGraph, RotationsTurnTheInputAsTheirTableSays)
{
    const int n = 17; // square, so every rotation keeps the size
    const ImagePtr image = makeNoiseImage(n, n, 3);
    struct Case
    {
        int rotation;
        std::function<void(int, int, int&, int&)> sourceOf; // output (x, y) -> input (sx, sy)
    };
    // Each entry maps an output pixel back to its source. In rotation 1, output (0, 0) comes from
    // input (16, 0). The lambdas may use n without capturing it because it is a compile-time
    // constant.
    const std::vector<Case> cases = {
        {0, [](int x, int y, int& sx, int& sy) { sx = x, sy = y; }},
        {1, [](int x, int y, int& sx, int& sy) { sx = n - 1 - y, sy = x; }},
        {2, [](int x, int y, int& sx, int& sy) { sx = y, sy = n - 1 - x; }},
        {3, [](int x, int y, int& sx, int& sy) { sx = x, sy = n - 1 - y; }},
        {4, [](int x, int y, int& sx, int& sy) { sx = n - 1 - x, sy = y; }},
        {5, [](int x, int y, int& sx, int& sy) { sx = y, sy = x; }},
    };
    for (const auto& c : cases)
    {
        GfxFilter filter;
        filter.initWithFragmentShader(gfxPassThroughFragmentShader);
        filter.setInputRotation(c.rotation, 0);
        const ImagePtr result = renderWhole(*image, &filter, &filter);
        // Mismatches are counted and reported once per rotation, instead of up to 289 separate
        // failures.
        int wrong = 0;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
            {
                int sx = 0, sy = 0;
                c.sourceOf(x, y, sx, sy);
                wrong += pixelAt(*result, x, y) != pixelAt(*image, sx, sy) ? 1 : 0;
            }
        EXPECT_EQ(wrong, 0) << "rotation " << c.rotation;
        filter.releaseResources();
    }
}

TEST_F(GfxFilterGraph, RotateTextureCoordinateMapsAPointForEachRotation)
{
    GfxFilter filter;
    // These follow the same mappings as the pixel test: rotation 1 turns (x, y) into (1 - y, x),
    // so (0.25, 0.75) becomes (0.25, 0.25). Rotations 1 and 3 agree at this point, as do 2 and 4;
    // the pixel test tells them apart.
    const GfxPoint expected[6] = {{0.25f, 0.75f}, {0.25f, 0.25f}, {0.75f, 0.75f},
                                  {0.25f, 0.25f}, {0.75f, 0.75f}, {0.75f, 0.25f}};
    for (int rotation = 0; rotation < 6; ++rotation)
    {
        const GfxPoint p = filter.rotateTextureCoordinate({0.25f, 0.75f}, rotation);
        EXPECT_FLOAT_EQ(p.x, expected[rotation].x) << "rotation " << rotation;
        EXPECT_FLOAT_EQ(p.y, expected[rotation].y) << "rotation " << rotation;
    }
    // Valid rotations are 0 to 5, and the first number past the table gives null.
    EXPECT_EQ(GfxFilter::textureCoordinatesForRotation(6), nullptr);
}

TEST_F(GfxFilterGraph, TargetsAreListedOnceAndLearnTheirTextureWhenAttached)
{
    GfxFilter filter;
    filter.initWithFragmentShader(gfxPassThroughFragmentShader);
    CallLog log;
    RecordingInput target(log);
    filter.addTargetAtIndex(&target, 1);
    // Attaching the same target again is ignored altogether: the list keeps one entry, the index
    // stays 1 and the target is not told a second time.
    filter.addTargetAtIndex(&target, 0);

    ASSERT_EQ(filter.getTargets().size(), 1u);
    EXPECT_EQ(filter.getTargetTextureIndices()[0], 1);
    // Attachment sends the texture alone; a size and a render call come later, when a frame is
    // processed.
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0], "texture " + std::to_string(filter.getOutputTexture()) + " at 1");
    filter.releaseResources();
}

TEST_F(GfxFilterGraph, RemovingATargetDetachesReleasesAndDeletesIt)
{
    GfxFilter filter;
    filter.initWithFragmentShader(gfxPassThroughFragmentShader);

    CallLog strangerLog;
    RecordingInput stranger(strangerLog);
    // This target was not attached, so removal must leave it alone. It lives on the stack, where
    // deleting it would be an error.
    filter.removeTarget(&stranger);
    EXPECT_TRUE(strangerLog.calls.empty());
    EXPECT_FALSE(strangerLog.deleted);

    CallLog log;
    // Allocated with new because removeTarget deletes what it detaches. The test therefore must
    // not touch the pointer's object afterwards and asks the log instead.
    auto* target = new RecordingInput(log, true);
    filter.addTargetAtIndex(&stranger, 0);
    filter.addTarget(target);
    EXPECT_EQ(filter.getTargetToIgnoreForUpdates(), target);
    // Drops the texture entry from the attachment, so the comparison below sees just the calls
    // made while detaching.
    log.calls.clear();

    filter.removeTarget(target);
    EXPECT_TRUE(log.deleted);
    // The target first gets a zero size and then texture 0, both before its destructor runs.
    EXPECT_EQ((std::vector<std::string>{"size 0x0 at 0", "texture 0 at 0"}), log.calls);
    // The ignored target is also kept in a separate pointer, which would dangle if removal did not
    // clear it.
    EXPECT_EQ(filter.getTargetToIgnoreForUpdates(), nullptr);
    ASSERT_EQ(filter.getTargets().size(), 1u);
    EXPECT_EQ(filter.getTargets()[0], &stranger);
    filter.releaseResources();
}

TEST_F(GfxFilterGraph, NotifyingSkipsTheIgnoredTargetWhichStillGetsItsTexture)
{
    const ImagePtr image = makeNoiseImage(8, 6, 1);
    GfxFilter filter;
    filter.initWithFragmentShader(gfxPassThroughFragmentShader);
    CallLog ignoredLog, normalLog;
    RecordingInput ignored(ignoredLog, true), normal(normalLog);
    filter.addTarget(&ignored);
    filter.addTarget(&normal);

    GfxRawDataInput source;
    source.uploadBytes(image->data, 8.0f, 6.0f);
    source.addTarget(&filter);
    source.processData();

    const std::string texture = "texture " + std::to_string(filter.getOutputTexture()) + " at 0";
    // The single texture entry dates from the attachment, so processing sends this target neither
    // a size nor a render call. The normal one receives its size first and then the call to draw.
    EXPECT_EQ(ignoredLog.calls, std::vector<std::string>{texture});
    EXPECT_EQ(normalLog.calls, (std::vector<std::string>{texture, "size 8x6 at 0", "render"}));
    source.releaseResources();
    filter.releaseResources();
}

TEST_F(GfxFilterGraph, ANewInputSizeRemakesTheFramebufferAtOnceAndTheSameSizeDoesNot)
{
    SetupCountingFilter filter;
    filter.initWithFragmentShader(gfxPassThroughFragmentShader);
    // The size alone triggers the work; nothing has been rendered yet. The repeat of 40 x 30
    // leaves the count at 1, and a change of one pixel raises it to 2.
    filter.setInputSize({40.0f, 30.0f}, 0);
    EXPECT_EQ(filter.setups, 1);
    EXPECT_NE(filter.getFramebuffer(), 0u);
    filter.setInputSize({40.0f, 30.0f}, 0);
    EXPECT_EQ(filter.setups, 1);
    filter.setInputSize({41.0f, 30.0f}, 0);
    EXPECT_EQ(filter.setups, 2);

    // Despite its name this receives the name of the texture attached to the framebuffer, which
    // must be the filter's output texture after the second set-up too.
    GLint width = 0;
    glBindTexture(GL_TEXTURE_2D, filter.getOutputTexture());
    // The attachment query and the status check both act on the framebuffer bound here.
    glBindFramebuffer(GL_FRAMEBUFFER, filter.getFramebuffer());
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                                          &width);
    EXPECT_EQ(GLuint(width), filter.getOutputTexture());
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    filter.releaseResources();
}

TEST_F(GfxFilterGraph, AnOutstandingReadBackBlocksRenderingAndResizingUntilFreed)
{
    const ImagePtr first = makeNoiseImage(16, 12, 1);
    const ImagePtr second = makeNoiseImage(16, 12, 2);
    GfxFilter filter;
    filter.initWithFragmentShader(gfxPassThroughFragmentShader);
    GfxRawDataInput source;
    source.uploadBytes(first->data, 16.0f, 12.0f);
    source.addTarget(&filter);
    source.processData();

    unsigned int rowBytes = 0;
    ASSERT_NE(filter.readPixels(rowBytes), nullptr);
    EXPECT_TRUE(filter.isRenderingBlocked());
    // While the read is outstanding a new size is refused, so the framebuffer still matches the 16
    // x 12 pixels handed out.
    filter.setInputSize({5.0f, 5.0f}, 0);
    EXPECT_EQ(filter.getInputSize(), (GfxSize{16.0f, 12.0f}));

    source.updateBytes(second->data, 16.0f, 12.0f);
    source.processData(); // must not draw
    // The pixels are fetched with GL directly, because the filter's own read is the one still
    // outstanding. Finding the first image proves that the second was not drawn.
    ImagePtr held(new SxImageRgbaBytes(16, 12));
    glBindFramebuffer(GL_FRAMEBUFFER, filter.getFramebuffer());
    glReadPixels(0, 0, 16, 12, GL_RGBA, GL_UNSIGNED_BYTE, held->data);
    EXPECT_TRUE(held->equals(*first));

    filter.freeReadPixels();
    EXPECT_FALSE(filter.isRenderingBlocked());
    // The source still holds the second image, so processing it again is enough. The frame skipped
    // earlier is not made up for by freeing alone.
    source.processData();
    filter.readPixelsIntoImage(*held);
    EXPECT_TRUE(held->equals(*second));
    source.releaseResources();
    filter.releaseResources();
}

TEST_F(GfxFilterGraph, BackToBackReadsNeitherLeakNorFreeTwice)
{
    const ImagePtr image = makeNoiseImage(20, 10, 5);
    const ImagePtr bigger = makeNoiseImage(40, 30, 6);
    GfxFilter small, large;
    small.initWithFragmentShader(gfxPassThroughFragmentShader);
    large.initWithFragmentShader(gfxPassThroughFragmentShader);
    const ImagePtr smallResult = renderWhole(*image, &small, &small);
    const ImagePtr largeResult = renderWhole(*bigger, &large, &large);

    // Two reads without a free in between: the second replaces the first buffer.
    unsigned int rowBytes = 0;
    // This read is left open while the other filter reads, so each filter's pixels must stay
    // correct whatever the other has outstanding.
    small.readPixels(rowBytes);
    const uint8_t* pixels = large.readPixels(rowBytes);
    ASSERT_NE(pixels, nullptr);
    // 40 pixels of four bytes make 160, so the rows are packed without padding and the whole
    // picture can be compared in one go.
    EXPECT_EQ(rowBytes, 160u);
    EXPECT_EQ(std::memcmp(pixels, bigger->data, 40 * 30 * 4), 0);
    const uint8_t* again = small.readPixels(rowBytes);
    EXPECT_EQ(std::memcmp(again, image->data, 20 * 10 * 4), 0);
    small.freeReadPixels();
    large.freeReadPixels();
    // The buffer of this filter was freed two lines earlier, so a further free has to do nothing.
    small.freeReadPixels();
    small.releaseResources();
    large.releaseResources();
}

TEST_F(GfxFilterGraph, StagedUniformsKeepTheLatestValuePerNameAndReachEveryDraw)
{
    const ImagePtr image = makeNoiseImage(4, 4, 9);
    GfxFilter filter;
    filter.initWithFragmentShader(uniformProbeFragment);
    // The later value must win: 0.6 * 255 = 153 is expected below, where the first value would
    // give 51. The integer is staged twice for the same reason.
    filter.setFloatUniform(0.2f, "level");
    filter.setFloatUniform(0.6f, "level");
    filter.setPointUniform({0.0f, 1.0f}, "point");
    filter.setIntegerUniform(7, "count");
    filter.setIntegerUniform(51, "count");

    // The second frame sets no uniforms again, so it passes only if the staged values survive the
    // first draw.
    for (int frame = 0; frame < 2; ++frame)
    {
        // Another program in between must not matter: the values are applied before each draw.
        if (frame == 1)
            glUseProgram(0);
        const ImagePtr result = renderWhole(*image, &filter, &filter);
        const uint8_t* p = result->data;
        EXPECT_EQ(int(p[0]), 153) << "frame " << frame;
        EXPECT_EQ(int(p[1]), 0);
        EXPECT_EQ(int(p[2]), 255);
        EXPECT_EQ(int(p[3]), 51);
    }
    filter.releaseResources();
}

TEST_F(GfxFilterGraph, AFilterWithoutAnInputSizeDrawsNothingIntoAnotherFiltersFramebuffer)
{
    const ImagePtr image = makeNoiseImage(10, 8, 12);
    GfxFilter rendered, unsized;
    rendered.initWithFragmentShader(gfxPassThroughFragmentShader);
    unsized.initWithFragmentShader(uniformProbeFragment);
    // A level of 1 would fill the red channel, so a stray draw would be visible in the noise
    // image.
    unsized.setFloatUniform(1.0f, "level");
    renderWhole(*image, &rendered, &rendered);

    glBindFramebuffer(GL_FRAMEBUFFER, rendered.getFramebuffer()); // left bound, as after a render
    // The filter has been given no input size and so has no framebuffer of its own. It must return
    // without drawing, or its output would land in the one bound above.
    unsized.renderFrame();
    ImagePtr after(new SxImageRgbaBytes(10, 8));
    rendered.readPixelsIntoImage(*after);
    EXPECT_TRUE(after->equals(*image));
    EXPECT_EQ(unsized.getFramebuffer(), 0u);
    rendered.releaseResources();
    unsized.releaseResources();
}
