#include "gpu/GfxTensorAngles.h"

#include "GpuTestSupport.h"
#include "SyntheticPhoto.h"
#include "gpu/GfxTensorFilters.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

// The angle between two undirected lines, in degrees (0 to 90).
double lineAngleDifference(double a, double b)
{
    double d = std::fmod(std::fabs(a - b), pi);
    return std::min(d, pi - d) * 180.0 / pi;
}

// Sine stripes of the given period running along angleDegrees (x right, y down).
ImagePtr makeStripes(int width, int height, double angleDegrees, double period)
{
    ImagePtr image(new SxImageRgbaBytes(width, height));
    const double a = angleDegrees * pi / 180.0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const double across = -(x + 0.5) * std::sin(a) + (y + 0.5) * std::cos(a);
            const uint8_t v = uint8_t(128.0 + 100.0 * std::sin(across / period * 2.0 * pi) + 0.5);
            image->setPixel(sxPackColour(255, v, v, v), x, y);
        }
    return image;
}

// True when the pixel encodes no direction (getDirectionAt would give NaN).
bool hasNoDirection(const SxImageRgbaBytes& image, int x, int y)
{
    const SxPixel p = image.getPixel(x, y);
    return p.r == p.b && p.g == p.a;
}

size_t countPixelsWithoutDirection(const SxImageRgbaBytes& image)
{
    size_t count = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            count += hasNoDirection(image, x, y) ? 1 : 0;
    return count;
}

// Draws the direction field as short segments every `step` pixels over the photo's area, enlarged
// by zoom.
juce::Image drawField(const SxImageRgbaBytes& photo, const SxImageRgbaBytes& directions, int step,
                      juce::Rectangle<int> area, float zoom)
{
    const juce::Image full = photo.createJuceImage();
    juce::Image picture(juce::Image::ARGB, int(float(area.getWidth()) * zoom), int(float(area.getHeight()) * zoom),
                        true);
    juce::Graphics g(picture);
    g.drawImage(full, 0, 0, picture.getWidth(), picture.getHeight(), area.getX(), area.getY(), area.getWidth(),
                area.getHeight());
    g.setColour(juce::Colours::black.withAlpha(0.85f));
    const float sx = float(directions.width) / float(photo.width);
    const float sy = float(directions.height) / float(photo.height);
    const float half = float(step) * 0.45f * zoom;
    for (int y = area.getY() + step / 2; y < area.getBottom(); y += step)
        for (int x = area.getX() + step / 2; x < area.getRight(); x += step)
        {
            const float a = directions.getDirectionAt(float(x) * sx, float(y) * sy);
            const float px = float(x - area.getX()) * zoom, py = float(y - area.getY()) * zoom;
            const float dx = std::cos(a) * half, dy = std::sin(a) * half;
            g.drawLine(px - dx, py - dy, px + dx, py + dy, 1.2f);
        }
    return picture;
}

void writePicture(const juce::Image& picture, const juce::String& name)
{
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile("pictures");
    folder.createDirectory();
    const juce::File file = folder.getChildFile(name);
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat png;
    ASSERT_TRUE(out.openedOk());
    ASSERT_TRUE(png.writeImageToStream(picture, out));
}
} // namespace

using GfxTensorAngles = GpuTest;

TEST_F(GfxTensorAngles, StripesGiveTheirOwnAxisInTheInterior)
{
    struct Case
    {
        double angle;
        double period;
    };
    const Case cases[] = {{0.0, 14.0}, {30.0, 14.0}, {90.0, 14.0}, {135.0, 20.0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.angle);
        ImagePtr image = makeStripes(240, 180, c.angle, c.period);
        computeTensorAngles(*image, 1.0f, 12.0f, true);
        ASSERT_EQ(image->width, 240);
        ASSERT_EQ(image->height, 180);

        double worst = 0.0;
        for (int y = 30; y < image->height - 30; ++y)
            for (int x = 30; x < image->width - 30; ++x)
                worst = std::max(worst,
                                 lineAngleDifference(image->getDirectionAt(float(x), float(y)), c.angle * pi / 180.0));
        EXPECT_LT(worst, 3.0);
        EXPECT_EQ(countPixelsWithoutDirection(*image), 0u);
    }
}

TEST_F(GfxTensorAngles, FlatAreasGetTheDiagonalAndNeverNothing)
{
    // A flat picture has no structure anywhere, also not at its borders.
    ImagePtr flat(new SxImageRgbaBytes(64, 48));
    flat->fill(sxPackColour(255, 90, 90, 90));
    computeTensorAngles(*flat, 1.0f, 12.0f, true);
    EXPECT_EQ(countPixelsWithoutDirection(*flat), 0u);
    for (int y = 0; y < flat->height; ++y)
        for (int x = 0; x < flat->width; ++x)
            ASSERT_LT(lineAngleDifference(flat->getDirectionAt(float(x), float(y)), 3.0 * pi / 4.0), 1.0);

    // Without the pre-blur and with a picture of one pixel, too.
    ImagePtr tiny(new SxImageRgbaBytes(1, 1));
    tiny->fill(sxPackColour(255, 10, 200, 30));
    computeTensorAngles(*tiny, 0.0f, 12.0f, true);
    EXPECT_FALSE(hasNoDirection(*tiny, 0, 0));
}

TEST_F(GfxTensorAngles, ContoursOfADiskAreFollowed)
{
    // A bright disk on a dark ground: on its outline the strokes run along the circle.
    const int size = 200;
    const double cx = 97.0, cy = 104.0, radius = 60.0;
    ImagePtr image(new SxImageRgbaBytes(size, size));
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            const uint8_t v = uint8_t(40.0 + 170.0 * std::clamp(radius + 0.5 - d, 0.0, 1.0));
            image->setPixel(sxPackColour(255, v, v, v), x, y);
        }
    computeTensorAngles(*image, 1.0f, 12.0f, true);

    double worst = 0.0;
    for (int i = 0; i < 72; ++i)
    {
        const double t = i * 2.0 * pi / 72.0;
        const float x = float(cx + radius * std::cos(t)), y = float(cy + radius * std::sin(t));
        worst = std::max(worst, lineAngleDifference(image->getDirectionAt(x, y), t + pi / 2.0));
    }
    EXPECT_LT(worst, 4.0);
}

TEST_F(GfxTensorAngles, WorkingSizeHasALongerSideOf1000)
{
    struct Case
    {
        int width, height, expectedWidth, expectedHeight;
    };
    const Case cases[] = {{500, 400, 1000, 800}, {1500, 1000, 1000, 667}, {300, 900, 334, 1000}};
    for (const Case& c : cases)
    {
        ImagePtr image = makeNoiseImage(c.width, c.height, 3);
        computeTensorAngles(*image, 1.0f, 12.0f, false);
        EXPECT_EQ(image->width, c.expectedWidth);
        EXPECT_EQ(image->height, c.expectedHeight);
        EXPECT_EQ(countPixelsWithoutDirection(*image), 0u);
    }
}

TEST_F(GfxTensorAngles, TilesJoinWithoutASeam)
{
    // 2300 pixels wide: two tiles, the second starting at column 2000. The same stripes cut to a
    // width that fits one tile must give the same directions around that column. (Textures of
    // other widths round their coordinates differently, so single bytes may differ; a tile that
    // saw too little of its neighbour would turn the directions near its edge by far more.)
    ImagePtr wide = makeStripes(2300, 100, 30.0, 14.0);
    const int cropLeft = 1700;
    ImagePtr crop(new SxImageRgbaBytes(2300 - cropLeft, 100));
    for (int y = 0; y < 100; ++y)
        std::memcpy(crop->getLinePointer(y), wide->getLinePointer(y) + size_t(cropLeft) * 4, size_t(crop->width) * 4);

    computeTensorAngles(*wide, 1.0f, 12.0f, true);
    computeTensorAngles(*crop, 1.0f, 12.0f, true);

    double worst = 0.0;
    for (int y = 0; y < 100; ++y)
        for (int x = 1800; x < 2300; ++x)
            worst = std::max(worst, lineAngleDifference(wide->getDirectionAt(float(x), float(y)),
                                                        crop->getDirectionAt(float(x - cropLeft), float(y))));
    EXPECT_LT(worst, 1.0);
}

TEST(TensorBlurSteps, FollowTheTensorRadius)
{
    struct Case
    {
        float radius;
        float spread;
        int passes;
    };
    // 12 is the last radius of one run; above it the spread shrinks and the runs multiply.
    const Case cases[] = {{8.0f, 1.0f, 1}, {12.0f, 1.5f, 1}, {12.5f, 0.625f, 2}, {30.0f, 1.5f, 4}};
    for (const Case& c : cases)
    {
        float spread = 0.0f;
        int passes = 0;
        getTensorBlurSteps(c.radius, spread, passes);
        EXPECT_FLOAT_EQ(spread, c.spread) << c.radius;
        EXPECT_EQ(passes, c.passes) << c.radius;
    }
}

TEST_F(GfxTensorAngles, DirectionFieldOfAPhotoFollowsItsContours)
{
    // The made-up photo, its field drawn as short segments into pictures/ for a person to look at;
    // the checks hold the field to the outlines whose shapes are known.
    const int width = 960, height = 640;
    ImagePtr photo(synthetic::makePhoto(width, height));
    ImagePtr directions(photo->clone());
    computeTensorAngles(*directions, 1.0f, 12.0f, true);
    const synthetic::Layout layout(width, height);
    writePicture(drawField(*photo, *directions, 12, photo->getBounds(), 1.0f), "tensor_directions.png");
    const int r = int(layout.headRadiusY * 1.1);
    writePicture(drawField(*photo, *directions, 7, {int(layout.headX) - r, int(layout.headY) - r, 2 * r, 2 * r}, 2.0f),
                 "tensor_directions_head.png");
    writePicture(drawField(*photo, *directions, 7,
                           {int(layout.ballX - layout.ballRadius * 1.2), int(layout.ballY - layout.ballRadius * 1.2),
                            int(layout.ballRadius * 2.4), int(layout.ballRadius * 2.4)},
                           2.0f),
                 "tensor_directions_ball.png");
    double worstBall = 0.0;
    for (int i = 0; i < 48; ++i)
    {
        const double t = i * 2.0 * pi / 48.0;
        const float x = float(layout.ballX + layout.ballRadius * std::cos(t));
        const float y = float(layout.ballY + layout.ballRadius * std::sin(t));
        worstBall = std::max(worstBall, lineAngleDifference(directions->getDirectionAt(x, y), t + pi / 2.0));
    }
    EXPECT_LT(worstBall, 10.0);

    // The chin and cheeks of the head (its lower half, clear of hair): the outline's tangent.
    double worstHead = 0.0;
    for (int i = 2; i < 23; ++i)
    {
        const double t = i * pi / 24.0; // 0 .. pi: the lower half, y down
        const double x = layout.headX + layout.headRadiusX * std::cos(t);
        const double y = layout.headY + layout.headRadiusY * std::sin(t);
        const double tangent = std::atan2(layout.headRadiusY * std::cos(t), -layout.headRadiusX * std::sin(t));
        worstHead = std::max(worstHead, lineAngleDifference(directions->getDirectionAt(float(x), float(y)), tangent));
    }
    EXPECT_LT(worstHead, 10.0);

    // Inside the striped cloth, away from its edges.
    double worstCloth = 0.0;
    for (double y = layout.clothTop + 25; y < layout.clothBottom - 25; y += 7)
        for (double x = layout.clothLeft + 25; x < layout.clothRight - 25; x += 7)
            worstCloth = std::max(
                worstCloth, lineAngleDifference(directions->getDirectionAt(float(x), float(y)), layout.stripeAngle));
    EXPECT_LT(worstCloth, 5.0);
    EXPECT_EQ(countPixelsWithoutDirection(*directions), 0u);
}

TEST_F(GfxTensorAngles, ProcessorAndGlFormsAgree)
{
    // Both forms round alike, but the GL texture filtering rounds its own way, and a grey level
    // either way turns the direction where the field is hardly defined: flat areas, and the few
    // pixels where opposite gradients of a thin line cancel in the tensor blur. Where the picture
    // has structure (a clear luminance step across five pixels) the bulk must agree closely.
    constexpr double medianToleranceDegrees = 1.0, percentile90ToleranceDegrees = 4.0;
    constexpr int structureGreyLevels = 12;
    struct Case
    {
        const char* name;
        int width, height;
        float tensorRadius;
    };
    const Case cases[] = {{"one blur run", 960, 640, 12.0f}, {"several blur runs", 480, 320, 30.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ImagePtr photo(synthetic::makePhoto(c.width, c.height));
        ImagePtr onCpu(photo->clone()), onGpu(photo->clone());
        ASSERT_TRUE(computeTensorAnglesOnCpu(*onCpu, 1.0f, c.tensorRadius, true).wasOk());
        ASSERT_TRUE(computeTensorAnglesOnGpu(*onGpu, 1.0f, c.tensorRadius, true).wasOk());
        ASSERT_EQ(onCpu->width, c.width);
        ASSERT_EQ(onGpu->width, c.width);
        EXPECT_EQ(countPixelsWithoutDirection(*onCpu), 0u);

        const auto grey = [&photo](int x, int y)
        {
            const SxPixel p = photo->getPixel(x, y);
            return (299 * p.r + 587 * p.g + 114 * p.b) / 1000;
        };
        std::vector<double> differences;
        for (int y = 2; y < c.height - 2; ++y)
            for (int x = 2; x < c.width - 2; ++x)
                if (std::abs(grey(x + 2, y) - grey(x - 2, y)) + std::abs(grey(x, y + 2) - grey(x, y - 2)) >=
                    structureGreyLevels)
                    differences.push_back(lineAngleDifference(onCpu->getDirectionAt(float(x), float(y)),
                                                              onGpu->getDirectionAt(float(x), float(y))));
        ASSERT_GT(differences.size(), size_t(c.width * c.height / 20));
        std::sort(differences.begin(), differences.end());
        EXPECT_LT(differences[differences.size() / 2], medianToleranceDegrees);
        EXPECT_LT(differences[differences.size() * 9 / 10], percentile90ToleranceDegrees);
    }
}
