/*
 * Runs the sampling filters with small probe shaders whose output, or whose uniforms, can be
 * worked out by hand. Texel offsets are read straight from the linked programs without drawing.
 * Filters with several passes or inputs are rendered over noise, and their pixels show which
 * program, pass or input produced them. Some tests also attach a plain filter behind the one under
 * test, because read-back and hand-over to a target are separate ways for a wrong texture to get
 * out.
 */
#include "gpu/GfxSamplingFilters.h"

#include "GpuTestSupport.h"
#include "gpu/GfxShaderSources.h"
#include "gpu/GfxTwoInputFilter.h"
#include "gpu/GfxTwoPassFilter.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
// Uses both offsets, so they remain active uniforms that can be queried after linking. The sample
// is multiplied by zero: the input stays referenced without changing the colour.
const char* const offsetProbeFragment =
    "precision highp float;\n"
    "uniform float texelWidthOffset;\n"
    "uniform float texelHeightOffset;\n"
    "uniform sampler2D inputImageTexture;\n"
    "varying vec2 textureCoordinate;\n"
    "void main() { gl_FragColor = vec4(texelWidthOffset, texelHeightOffset, 0.0, 1.0)\n"
    "                           + 0.0 * texture2D(inputImageTexture, textureCoordinate); }\n";

// Each pass adds (filterPass + 1) / 255 to every byte.
const char* const passCountingFragment =
    "precision highp float;\n"
    "uniform int filterPass;\n"
    "uniform sampler2D inputImageTexture;\n"
    "varying vec2 textureCoordinate;\n"
    "void main() { gl_FragColor = texture2D(inputImageTexture, textureCoordinate)\n"
    "                           + vec4(float(filterPass + 1) / 255.0); }\n";

// Ignores the picture's colours and fills the output with one level, so the second stage starts
// from a known value.
const char* const firstStageFragment =
    "precision highp float;\n"
    "uniform float firstLevel;\n"
    "uniform sampler2D inputImageTexture;\n"
    "varying vec2 textureCoordinate;\n"
    "void main() { gl_FragColor = vec4(firstLevel) + 0.0 * texture2D(inputImageTexture, textureCoordinate); }\n";

// Declares its uniforms in another order and with others in front, so its locations differ.
const char* const secondStageFragment =
    "precision highp float;\n"
    "uniform vec4 padding;\n"
    "uniform float unusedHere;\n"
    "uniform float secondLevel;\n"
    "uniform sampler2D inputImageTexture;\n"
    "varying vec2 textureCoordinate;\n"
    "void main() { gl_FragColor = texture2D(inputImageTexture, textureCoordinate) + vec4(secondLevel)\n"
    "                           + padding * unusedHere; }\n";

// Shows only the second input, so the output tells which source was attached at index 1.
const char* const secondInputFragment =
    "precision highp float;\n"
    "uniform sampler2D inputImageTexture;\n"
    "uniform sampler2D inputImageTexture2;\n"
    "varying vec2 textureCoordinate;\n"
    "varying vec2 textureCoordinate2;\n"
    "void main() { gl_FragColor = texture2D(inputImageTexture2, textureCoordinate2)\n"
    "                           + 0.0 * texture2D(inputImageTexture, textureCoordinate); }\n";

float uniformValue(GLProgram* program, const char* name)
{
    // GL leaves the variable alone when the query fails, so a missing uniform shows up as -1, a
    // value none of the expected offsets has.
    GLfloat value = -1.0f;
    glGetUniformfv(program->getProgramId(), program->getUniformLocation(name), &value);
    return value;
}

ImagePtr addToEveryByte(const SxImageRgbaBytes& image, int amount)
{
    ImagePtr result(image.clone());
    const size_t count = size_t(image.width) * size_t(image.height) * 4;
    // Clamps once at the end. The shader's passes clamp after each addition, which comes to the
    // same because the amounts are never negative.
    for (size_t i = 0; i < count; ++i)
        result->data[i] = uint8_t(std::min(255, image.data[i] + amount));
    return result;
}
} // namespace

using GfxSamplingFilters = GpuTest;

TEST_F(GfxSamplingFilters, TexelSizeFollowsTheFramebuffer)
{
    GfxTextureSamplingFilter filter;
    filter.initWithShaders(gfxDefaultVertexShader, gfxPassThroughFragmentShader);
    filter.setInputSize({200.0f, 50.0f}, 0);
    // One texel is 1 / 200 = 0.005 wide and 1 / 50 = 0.02 high.
    EXPECT_FLOAT_EQ(filter.getTexelWidth(), 0.005f);
    EXPECT_FLOAT_EQ(filter.getTexelHeight(), 0.02f);
    filter.releaseResources();
}

TEST_F(GfxSamplingFilters, SeparablePassesStepAlongTheirAxisAndFollowTheRotation)
{
    struct Case
    {
        int rotation;
        float firstWidth, firstHeight;
    };
    // The first pass steps by 1 / 100 = 0.01, vertically for rotations 0 and 3. Rotations 2 and 5
    // swap the axes of the input, so the same step moves to the width offset. The second pass
    // reads the first one's output, already turned, and so steps by 1 / 200 horizontally in every
    // case.
    for (const Case c : {Case{0, 0.0f, 0.01f}, Case{2, 0.01f, 0.0f}, Case{3, 0.0f, 0.01f}, Case{5, 0.01f, 0.0f}})
    {
        GfxTwoPassTextureSamplingFilter filter;
        filter.initWithStages(gfxDefaultVertexShader, offsetProbeFragment, gfxDefaultVertexShader, offsetProbeFragment);
        filter.setInputRotation(c.rotation, 0);
        filter.setInputSize({200.0f, 100.0f}, 0);
        EXPECT_FLOAT_EQ(uniformValue(filter.getProgram(), "texelWidthOffset"), c.firstWidth) << c.rotation;
        EXPECT_FLOAT_EQ(uniformValue(filter.getProgram(), "texelHeightOffset"), c.firstHeight) << c.rotation;
        EXPECT_FLOAT_EQ(uniformValue(filter.getSecondProgram(), "texelWidthOffset"), 0.005f);
        EXPECT_FLOAT_EQ(uniformValue(filter.getSecondProgram(), "texelHeightOffset"), 0.0f);
        filter.releaseResources();
    }
}

TEST_F(GfxSamplingFilters, TwoPassRunsTheSecondProgramOverTheFirstWithItsOwnUniforms)
{
    const ImagePtr image = makeNoiseImage(10, 10, 4);
    GfxTwoPassFilter filter;
    filter.initWithShaders(firstStageFragment, secondStageFragment);
    // Each stage has its own setter, since a uniform location is valid only for the program it was
    // queried from.
    filter.setFloatUniform(0.2f, "firstLevel");
    filter.setSecondFloatUniform(0.4f, "secondLevel");
    filter.setSecondFloatUniform(0.0f, "unusedHere");

    GfxFilter after; // receives the second pass's texture
    after.initWithFragmentShader(gfxPassThroughFragmentShader);
    filter.addTarget(&after);
    const ImagePtr direct = renderWhole(*image, &filter, &filter);
    // The first stage writes 0.2 * 255 = 51 and the second adds 0.4 * 255 = 102. Only the first
    // stage would leave 51, and a second stage fed with the noise image would vary from byte to
    // byte.
    EXPECT_EQ(int(direct->data[0]), 153); // 0.2 + 0.4 of 255
    // Index 399 is the last byte of 10 x 10 x 4, so the far corner was drawn as well.
    EXPECT_EQ(int(direct->data[399]), 153);

    unsigned int rowBytes = 0;
    const uint8_t* fromTarget = after.readPixels(rowBytes);
    ASSERT_NE(fromTarget, nullptr);
    EXPECT_EQ(int(fromTarget[0]), 153);
    after.freeReadPixels();
    filter.releaseResources();
    after.releaseResources();
}

TEST_F(GfxSamplingFilters, ATwoPassFilterWhoseSecondProgramFailsDrawsNothingAndHandsBackNoPixels)
{
    const ImagePtr image = makeNoiseImage(12, 9, 8);
    GfxTwoPassFilter filter;
    // The first program is valid and the second uses an undeclared name, so only the second fails
    // to compile.
    EXPECT_FALSE(filter.initWithShaders(gfxPassThroughFragmentShader, "void main() { gl_FragColor = notDeclared; }\n"));
    // The usable first program is given up too; a filter with half its stages must not look ready
    // to draw.
    EXPECT_EQ(filter.getProgram(), nullptr);

    GfxRawDataInput source;
    source.uploadBytes(image->data, 12.0f, 9.0f);
    source.addTarget(&filter);
    // A frame is still sent through, to show that a filter without programs gets past it without
    // drawing.
    source.processData();
    unsigned int rowBytes = 0;
    EXPECT_EQ(filter.readPixels(rowBytes), nullptr);
    // Called although the read gave nothing, so freeing has to accept that state.
    filter.freeReadPixels();
    ImagePtr untouched(image->clone());
    EXPECT_FALSE(filter.readPixelsIntoImage(*untouched));
    // The image started with real content, so a failed read that cleared or partly filled it would
    // be noticed.
    EXPECT_TRUE(untouched->equals(*image));
    source.releaseResources();
    filter.releaseResources();
}

TEST_F(GfxSamplingFilters, MultiPassRunsEveryPassEachFrameAndHandsOnTheLastOne)
{
    const ImagePtr image = makeNoiseImage(9, 7, 2);
    // Covers odd and even numbers of passes, which matters wherever two textures take turns as
    // input and output.
    for (int passes : {1, 2, 3, 4})
    {
        GfxMultiPassTextureSamplingFilter filter;
        filter.initWithShadersAndPasses(gfxDefaultVertexShader, passCountingFragment, passes);
        GfxFilter after;
        after.initWithFragmentShader(gfxPassThroughFragmentShader);
        filter.addTarget(&after);

        // Pass p adds p + 1, so n passes add 1 + 2 + ... + n: three passes give 6 and four give
        // 10. A pass that is skipped or run twice changes the sum.
        const ImagePtr expected = addToEveryByte(*image, passes * (passes + 1) / 2);
        // The second frame shows that pass numbering starts again and that nothing from the first
        // frame is carried over.
        for (int frame = 0; frame < 2; ++frame)
        {
            const ImagePtr result = renderWhole(*image, &filter, &filter);
            EXPECT_EQ(countDifferentBytes(*result, *expected), 0u) << passes << " passes, frame " << frame;
            unsigned int rowBytes = 0;
            const uint8_t* downstream = after.readPixels(rowBytes);
            ASSERT_NE(downstream, nullptr);
            EXPECT_EQ(std::memcmp(downstream, expected->data, 9 * 7 * 4), 0) << passes << " passes, target";
            after.freeReadPixels();
        }
        // The counter stays at the number of passes after a frame, so it must be reset before the
        // next one.
        EXPECT_EQ(filter.getCurrentPass(), passes);
        filter.releaseResources();
        after.releaseResources();
    }
}

TEST_F(GfxSamplingFilters, TwoInputFilterTakesItsInputsInAttachOrder)
{
    const ImagePtr first = makeNoiseImage(11, 5, 1);
    const ImagePtr second = makeNoiseImage(11, 5, 2);
    GfxTwoInputFilter filter;
    filter.initWithFragmentShader(secondInputFragment);
    GfxRawDataInput a, b;
    a.uploadBytes(first->data, 11.0f, 5.0f);
    b.uploadBytes(second->data, 11.0f, 5.0f);
    EXPECT_EQ(filter.getNextTextureIndex(), 0);
    // Attaching reserves the next free index, so the order of these two calls alone decides which
    // source is the first input.
    a.addTarget(&filter);
    EXPECT_EQ(filter.getNextTextureIndex(), 1);
    b.addTarget(&filter);
    EXPECT_EQ(a.getTargetTextureIndices()[0], 0);
    EXPECT_EQ(b.getTargetTextureIndices()[0], 1);
    EXPECT_EQ(filter.getInputTexture(), a.getOutputTexture());
    EXPECT_EQ(filter.getSecondInputTexture(), b.getOutputTexture());

    b.processData(); // sizes for index 1 are ignored: no framebuffer yet
    EXPECT_EQ(filter.getFramebuffer(), 0u);
    // b has delivered its frame already, so this one completes the pair and causes the drawing at
    // the size given by index 0.
    a.processData();
    ImagePtr result(new SxImageRgbaBytes(11, 5));
    filter.readPixelsIntoImage(*result);
    EXPECT_TRUE(result->equals(*second));

    // An empty size at index 0 makes the filter forget its reserved inputs, so numbering starts
    // again at 0.
    filter.setInputSize({0.0f, 0.0f}, 0);
    EXPECT_EQ(filter.getNextTextureIndex(), 0);
    a.releaseResources();
    b.releaseResources();
    filter.releaseResources();
}

TEST_F(GfxSamplingFilters, ThreeByThreeConvolutionMatchesAPlainLoopWithClampedEdges)
{
    const int width = 23, height = 14;
    const ImagePtr image = makeNoiseImage(width, height, 21);
    // Weights in the order top-left, top, top-right, left, centre, right, bottom-left, bottom,
    // bottom-right; integers, so the exact sums are whole bytes.
    const float kernel[9] = {0, 2, 0, -1, 1, 0, 0, 0, -1};

    Gfx3x3TextureSamplingFilter filter;
    filter.initWithFragmentShader(gfx3x3ConvolutionFragmentShader);
    // glUniform calls write to the program in use, so it has to be selected first.
    filter.getProgram()->use();
    // OpenGL ES 2 accepts only GL_FALSE for transpose and fills matrices by column. The top row of
    // weights therefore becomes the first column in the shader.
    glUniformMatrix3fv(filter.getProgram()->getUniformLocation("convolutionMatrix"), 1, GL_FALSE, kernel);
    const ImagePtr result = renderWhole(*image, &filter, &filter);

    int wrong = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int channel = 0; channel < 4; ++channel)
            {
                int sum = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                    {
                        // Neighbours outside the image repeat the edge pixel, so x = 0 reads
                        // column 0 for both dx = -1 and dx = 0.
                        const int sx = std::clamp(x + dx, 0, width - 1);
                        const int sy = std::clamp(y + dy, 0, height - 1);
                        sum += int(kernel[(dy + 1) * 3 + dx + 1]) * image->getLinePointer(sy)[sx * 4 + channel];
                    }
                // Sums can leave the byte range, up to 3 * 255 = 765 and down to -510, and the
                // framebuffer clamps them in the same way. Mismatches are counted to get one
                // message instead of up to 1288.
                wrong += result->getLinePointer(y)[x * 4 + channel] != std::clamp(sum, 0, 255) ? 1 : 0;
            }
    EXPECT_EQ(wrong, 0);
    filter.releaseResources();
}
