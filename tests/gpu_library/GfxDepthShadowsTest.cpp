// Depth shadows on the GPU: depth bytes and ranges, the settings the operations derive, what
// changes nothing, shadows falling away from each light, several lights over a grid of another
// size, tiles against one piece, GPU failures, and a picture of a cut-out's drop shadows.
#include "gpu/library/GfxDepthShadows.h"
#include "gpu/library/GfxDepthShadowFilters.h"

#include "foundation/SxGrids.h"
#include "gpu/GfxBlurFilters.h"
#include "gpu/GfxFailures.h"
#include "gpu/GfxProcessSettings.h"
#include "imaging/SxShading.h"
#include "tests/gpu/GpuTestSupport.h"
#include "tests/support/GoldenImages.h"
#include "tests/support/SnapshotFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace
{
// Lights by azimuth in degrees: 90 lights from the right (+x), 180 from below (+y).
std::unique_ptr<SxShading> shadingWithLights(std::initializer_list<float> azimuths, float shadowStrength = 0.6f)
{
    // Starting from an empty list makes index i in the tests the i-th azimuth given, and an empty
    // argument list yields a shading without lights.
    auto shading = std::make_unique<SxShading>();
    shading->clearLights();
    for (const float azimuth : azimuths)
    {
        auto light = std::make_unique<SxLight>(azimuth, 30.0f, opaque(255, 255, 255));
        light->shadowColor = opaque(20, 10, 40);
        light->shadowStrength = shadowStrength;
        shading->lights.push_back(std::move(light));
    }
    return shading;
}

// A transparent picture with an opaque disc (a warm gradient) around (cx, cy).
ImagePtr cutOut(int width, int height, float cx, float cy, float radius)
{
    ImagePtr image(new SxImageRgbaBytes(width, height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // The outline is the disc joined with five petals. |sin(2.5 angle)| repeats every 72
            // degrees and is 1 at both ends of atan2's range, so there is no seam. One petal
            // points straight left while a gap lies straight right, so the shape mirrors top to
            // bottom but not left to right.
            const float dx = float(x) - cx, dy = float(y) - cy;
            const bool inside = dx * dx + dy * dy <= radius * radius;
            const float lobe = std::abs(std::sin(std::atan2(dy, dx) * 2.5f));
            // At a lobe of 1 the petal reaches sqrt(1.6), about 1.26 radii, so a radius of 22
            // extends to nearly 28. At a lobe of 0 the factor is 0.88 and the plain disc decides.
            const bool petal = dx * dx + dy * dy <= radius * radius * (0.55f + 0.45f * lobe) * 1.6f;
            // Pixels outside the shape are not written. The tests rely on their alpha being 0 to
            // tell shadow from object. The colour stays within a byte, from (200, 90, 40) between
            // petals to (240, 190, 40) at their tips.
            if (inside || petal)
                image->setPixel(opaque(uint8_t(200 + 40 * lobe), uint8_t(90 + 100 * lobe), 40), x, y);
        }
    return image;
}

// Builds a depth grid by asking the function for each cell, column first and row second.
std::unique_ptr<SxFloatGrid> grid(int width, int height, const std::function<float(int, int)>& value)
{
    auto g = std::make_unique<SxFloatGrid>(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            g->getLinePointer(y)[x] = value(x, y);
    return g;
}

// Both ends of each side are included, so left 60 and right 100 raise 41 columns; the ground
// around them is 0.
std::unique_ptr<SxFloatGrid> plateau(int width, int height, int left, int top, int right, int bottom, float high)
{
    return grid(width, height,
                [=](int x, int y) { return x >= left && x <= right && y >= top && y <= bottom ? high : 0.0f; });
}

ImagePtr whitePicture(int width, int height)
{
    ImagePtr image(new SxImageRgbaBytes(width, height));
    image->fill(opaque(255, 255, 255));
    return image;
}

// Where the shadow lies relative to (cx, cy): alpha-weighted mean offset of the pixels the object
// does not cover.
SxPoint shadowCentre(const SxImageRgbaBytes& shadowed, const SxImageRgbaBytes& object, float cx, float cy)
{
    // The object's own pixels are left out because their alpha would pull the mean back to the
    // object's centre and hide the shadow's shift.
    double sx = 0.0, sy = 0.0, total = 0.0;
    for (int y = 0; y < shadowed.height; ++y)
        for (int x = 0; x < shadowed.width; ++x)
            if (object.getPixel(x, y).a == 0)
            {
                const double a = shadowed.getPixel(x, y).a;
                sx += a * (x - cx);
                sy += a * (y - cy);
                total += a;
            }
    // Without shadow the weights sum to 0, and dividing by them would give NaN.
    return total > 0.0 ? SxPoint(float(sx / total), float(sy / total)) : SxPoint();
}

// Mean of 255 - red over a rectangle: how dark the paper's shadow made it.
double darknessIn(const SxImageRgbaBytes& image, int left, int top, int right, int bottom)
{
    // The rectangle includes its last row and column, must lie inside the image and must not be
    // empty, since the sum is divided by the pixel count. White paper reads 0; paper wholly
    // replaced by the test lights' shadow colour, with red 20, would read 235.
    double sum = 0.0;
    int count = 0;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x, ++count)
            sum += 255 - image.getPixel(x, y).r;
    return sum / count;
}

// The picture over white paper, for looking at.
ImagePtr overPaper(const SxImageRgbaBytes& image)
{
    // Blending onto opaque paper turns differences in the shadow's alpha into visible colour
    // differences, which a picture comparison can catch.
    ImagePtr paper = whitePicture(image.width, image.height);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
        {
            SxPixel p = paper->getPixel(x, y);
            p.blendOver(image.getPixel(x, y).toPacked());
            paper->setPixel(p.toPacked(), x, y);
        }
    return paper;
}
} // namespace

TEST(GfxDepthShadowSettings, DepthBytesSpanTheGridsTrueRange)
{
    // A ramp 0..10: bytes (v - min) x 255 / span.
    const auto ramp = grid(11, 1, [](int x, int) { return float(x); });
    const GfxDepthRange range = depthRangeOf(*ramp);
    EXPECT_EQ(range.minimum, 0.0f);
    EXPECT_EQ(range.maximum, 10.0f);
    // Fractions are cut off, not rounded: depth 1 gives 25.5 and byte 25, depth 7 gives 178.5 and
    // byte 178.
    const int expected[11] = {0, 25, 51, 76, 102, 127, 153, 178, 204, 229, 255};
    SxImageRgbaBytes image(11, 1);
    // With 1 as the last argument the bytes land in red, while alpha keeps its 0.
    writeDepthBytes(image, *ramp, range, 1);
    for (int x = 0; x < 11; ++x)
    {
        EXPECT_EQ(depthByte(float(x), range), expected[x]) << x;
        EXPECT_EQ(image.getPixel(x, 0).r, expected[x]) << x;
        EXPECT_EQ(image.getPixel(x, 0).a, 0);
    }

    // Depths far beyond +-65535 still span the bytes; a flat grid gives depth 0, not a division
    // by zero; values outside the range are held to it.
    const auto deep = grid(3, 1, [](int x, int) { return 1.0e6f + float(x) * 10.0f; });
    // Steps of 10 are exact in a float at one million, so the ends of the range can be compared
    // for equality.
    const GfxDepthRange deepRange = depthRangeOf(*deep);
    EXPECT_EQ(deepRange.minimum, 1.0e6f);
    EXPECT_EQ(depthByte(1.0e6f + 20.0f, deepRange), 255);
    EXPECT_EQ(depthByte(1.0e6f, deepRange), 0);
    EXPECT_EQ(depthByte(3.0f, GfxDepthRange{3.0f, 3.0f}), 0);
    EXPECT_EQ(depthByte(99.0f, range), 255);
    EXPECT_EQ(depthByte(-5.0f, range), 0);
    // A grid without cells has no minimum or maximum to find, yet must report a span of 0, like a
    // flat one.
    EXPECT_EQ(depthRangeOf(SxFloatGrid()).span(), 0.0f);
}

TEST(GfxDepthShadowSettings, ColoursSigmasMarginsAndRaisedDepths)
{
    struct ColourCase
    {
        float strength;
        int alpha;
    };
    // A strength of 2 would scale to 510, whose low byte is 254, and a negative or NaN strength
    // has no valid byte at all. The alpha must therefore be limited before it is converted: 0.6
    // gives 153, 2 gives 255, the last two give 0.
    for (const ColourCase c : {ColourCase{1.0f, 255}, ColourCase{0.6f, 153}, ColourCase{2.0f, 255},
                               ColourCase{-0.5f, 0}, ColourCase{std::numeric_limits<float>::quiet_NaN(), 0}})
    {
        const SxPixel colour = SxPixel::fromPacked(lightShadowColour(opaque(10, 20, 30), c.strength));
        EXPECT_EQ(int(colour.a), c.alpha) << c.strength << ": limited, never the low byte";
        EXPECT_EQ(colour.r, 10);
        EXPECT_EQ(colour.b, 30);
    }

    // The light's default radius of 10.
    EXPECT_FLOAT_EQ(paperShadowBlurSigma(10.0f, 2.0f), 5.0f);
    // The sigma grows in proportion to the second argument: doubling it from 1 to 2 takes 11.5 to
    // 23.
    EXPECT_FLOAT_EQ(dropShadowBlurSigma(10.0f, 1.0f), 11.5f);
    EXPECT_FLOAT_EQ(dropShadowBlurSigma(10.0f, 2.0f), 23.0f);

    // Even without displacement 5 pixels remain. A negative component widens the margin just as a
    // positive one does, so -12.5 brings it to 17, and NaN must not push it below the 5.
    EXPECT_EQ(dualDepthShadowMargin(0.0f, 0.0f), 5);
    EXPECT_EQ(dualDepthShadowMargin(3.0f, -12.5f), 17);
    EXPECT_GE(dualDepthShadowMargin(std::numeric_limits<float>::quiet_NaN(), 0.0f), 5);
    // Planned margins hold while they cover the displacement and the blur; else they grow.
    EXPECT_EQ(paperShadowMargin(4.0f, 1.0f, 0.0f), 160);
    // A shadow moved by 30 pixels and then blurred depends on depths as far away as the move plus
    // the blur's reach. A smaller margin would cut off part of what a pixel needs, so only this
    // lower bound is checked.
    EXPECT_GE(paperShadowMargin(0.1f, 30.0f, 10.0f), 30 + GfxGaussianBlur::reachFor(10.0f, 2));
    EXPECT_GE(dropShadowMargin(1.0f, 20.0f, 11.5f), 20 + GfxGaussianBlur::reachFor(11.5f, 2));

    // The object raises the floor by its alpha.
    EXPECT_FLOAT_EQ(dropShadowDepth(1.0f, 5.0f, 2.5f, 0), 1.0f);
    // Alpha leads from the floor's depth to the object's raised depth: 0 keeps 1, 255 gives 5 +
    // 2.5 = 7.5. In the next case 51 is a fifth of 255, so a height of 2 counts as 0.4.
    EXPECT_FLOAT_EQ(dropShadowDepth(1.0f, 5.0f, 2.5f, 255), 7.5f);
    EXPECT_NEAR(dropShadowDepth(0.0f, 0.0f, 2.0f, 51), 0.4f, 1e-6f);

    // A light index past the last uses the last; none without lights or below 0.
    const auto shading = shadingWithLights({90.0f, 180.0f});
    EXPECT_EQ(shading->getLightOrLast(7), shading->lights[1].get());
    EXPECT_EQ(shading->getLightOrLast(0), shading->lights[0].get());
    EXPECT_EQ(shading->getLightOrLast(-1), nullptr);
    EXPECT_EQ(shadingWithLights({})->getLightOrLast(0), nullptr);
    // The displacement points toward the light, while the shadow falls the opposite way, as the
    // rendering tests below check. Keep this sign in mind when changing either side. Index 9 falls
    // back to the light at index 1, so both calls must agree exactly.
    const SxPoint last = depthShadowDisplacement(*shading, 1, 10.0f);
    const SxPoint past = depthShadowDisplacement(*shading, 9, 10.0f);
    EXPECT_EQ(last.x, past.x);
    EXPECT_EQ(last.y, past.y);
    EXPECT_GT(last.y, 1.0f) << "a light from below moves toward +y";
    EXPECT_TRUE(depthShadowDisplacement(*shading, -1, 10.0f).isZero());
}

using GfxDepthShadows = GpuTest;

TEST_F(GfxDepthShadows, FiltersNormaliseTheirDepthAndTheDualLoopFollowsTheShadowLength)
{
    const auto shading = shadingWithLights({90.0f});
    // The ramp starts at 100 so that a missing subtraction of the minimum would show: depth 100
    // must become byte 0 and depth 110 byte 255. Only the span of 10 may enter the displacement.
    const auto ramp = grid(11, 4, [](int x, int) { return 100.0f + float(x); });
    GfxRenderShadowPaper paper;
    ASSERT_TRUE(paper.initWithDepth(*ramp, *shading, 0, 2.0f));
    ASSERT_NE(paper.getDepthImage(), nullptr);
    EXPECT_EQ(paper.getDepthImage()->getPixel(10, 3).r, 255);
    EXPECT_EQ(paper.getDepthImage()->getPixel(0, 0).r, 0);
    // span 10 x 0.1 x 2 units of height toward the light on the right.
    const SxPoint expected = depthShadowDisplacement(*shading, 0, 2.0f);
    EXPECT_FLOAT_EQ(paper.getShadowDisplacement().x, expected.x);
    EXPECT_GT(expected.x, 0.0f);
    EXPECT_TRUE(paper.getFragmentText().contains("k <= 0;")) << "the single filters take the end tap only";
    // Every check of the depth image has to come before this call, because it drops the image.
    paper.releaseResources();
    EXPECT_EQ(paper.getDepthImage(), nullptr) << "the depth image goes with the output texture";

    const auto flat = grid(8, 8, [](int, int) { return 4.0f; });
    const auto raised = plateau(8, 8, 2, 2, 5, 5, 1.0f);
    GfxRenderShadowPaperDualDepth dual;
    ASSERT_TRUE(dual.initWithDepth(*raised, *flat, *shading, 0, 1.0f, 1.0f));
    // Joint range 0..4: the first grid's 1 is byte 63, the second's 4 is 255.
    EXPECT_EQ(dual.getDepthImage()->getPixel(3, 3).r, 63);
    // The two grids need one common scale for their bytes to be comparable. Scaled separately, the
    // plateau's 1 would become 255 and the flat 4 would become 0, turning their order around.
    EXPECT_EQ(dual.getDepthImage()->getPixel(3, 3).g, 255);
    const SxPoint d = dual.getShadowDisplacement();
    // The length is rounded up so that one step never covers more than a pixel: a displacement of
    // 4.3 pixels takes 5 steps, each 0.2 of the way. The step count is written into the shader
    // text as the loop's bound, so another shadow length needs another text.
    EXPECT_EQ(dual.getSteps(), int(std::ceil(std::hypot(d.x, d.y))));
    EXPECT_FLOAT_EQ(dual.getDepthScaler(), 1.0f / float(dual.getSteps()));
    EXPECT_TRUE(dual.getFragmentText().contains("k <= " + juce::String(dual.getSteps()) + ";"));
    dual.releaseResources();
}

TEST_F(GfxDepthShadows, NothingChangesWithoutLightsReliefOrPicture)
{
    const ImagePtr original = cutOut(90, 70, 45.0f, 35.0f, 15.0f);
    const auto depth = plateau(90, 70, 30, 20, 60, 50, 1.0f);
    const auto flat = grid(90, 70, [](int, int) { return 2.0f; });
    // A single grid may differ in size from the picture, but the dual filter compares two grids
    // with each other and must refuse grids of unequal size.
    const auto smallGrid = grid(40, 30, [](int, int) { return 0.0f; });
    const auto oneLight = shadingWithLights({90.0f});
    const auto noLights = shadingWithLights({});
    struct Case
    {
        const char* name;
        std::function<juce::Result(SxImageRgbaBytes&)> run;
        // True where the call must report an error; the other cases succeed and quietly do
        // nothing. Both kinds have to leave the picture as it was.
        bool fails;
    };
    const std::vector<Case> cases = {
        {"paper, no lights",
         [&](SxImageRgbaBytes& i) { return renderShadowPaperOnGpu(i, *depth, *noLights, 0, 50.0f); }, false},
        {"paper, light -1",
         [&](SxImageRgbaBytes& i) { return renderShadowPaperOnGpu(i, *depth, *oneLight, -1, 50.0f); }, false},
        {"paper, flat grid", [&](SxImageRgbaBytes& i) { return renderShadowPaperOnGpu(i, *flat, *oneLight, 0, 50.0f); },
         false},
        {"paper, empty grid",
         [&](SxImageRgbaBytes& i) { return renderShadowPaperOnGpu(i, SxFloatGrid(), *oneLight, 0, 50.0f); }, false},
        {"dual, light -3",
         [&](SxImageRgbaBytes& i) { return renderShadowPaperDualDepthOnGpu(i, *depth, *flat, *oneLight, -3, 1.0f); },
         false},
        {"dual, flat grids",
         [&](SxImageRgbaBytes& i) { return renderShadowPaperDualDepthOnGpu(i, *flat, *flat, *oneLight, 0, 1.0f); },
         false},
        {"dual, grids of two sizes",
         [&](SxImageRgbaBytes& i)
         { return renderShadowPaperDualDepthOnGpu(i, *depth, *smallGrid, *oneLight, 0, 1.0f); },
         true},
        {"drop, no lights",
         [&](SxImageRgbaBytes& i) { return renderDropShadowsOnGpu(i, *depth, *noLights, 50.0f, 1.0f); }, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case gets its own copy, so a change made by one cannot show up as a failure of the
        // next.
        ImagePtr image(original->clone());
        const juce::Result result = c.run(*image);
        EXPECT_EQ(result.failed(), c.fails) << result.getErrorMessage();
        EXPECT_TRUE(image->equals(*original));
    }

    for (const GfxForcedFailure failure : {GfxForcedFailure::shaderLink, GfxForcedFailure::framebuffer})
    {
        SCOPED_TRACE(int(failure));
        ImagePtr image(original->clone());
        // The forced failure lasts until the end of this loop pass, so it covers all three
        // renderings. They use a light and depths that do call for a shadow, as settings that
        // change nothing would succeed without meeting the failure.
        const GfxForcedFailureScope forced(failure);
        EXPECT_TRUE(renderShadowPaperOnGpu(*image, *depth, *oneLight, 0, 50.0f).failed());
        EXPECT_TRUE(renderShadowPaperDualDepthOnGpu(*image, *depth, *flat, *oneLight, 0, 1.0f).failed());
        // A flat floor is enough here: the object's alpha raises the depth by itself, so drop
        // shadows need no relief in the grid, unlike paper shadows.
        EXPECT_TRUE(renderDropShadowsOnGpu(*image, *flat, *oneLight, 50.0f, 1.0f).failed());
        EXPECT_TRUE(image->equals(*original));
    }
}

TEST_F(GfxDepthShadows, DropShadowsFallAwayFromEachLight)
{
    const float cx = 80.0f, cy = 60.0f;
    const ImagePtr object = cutOut(160, 120, cx, cy, 22.0f);
    const auto floor = grid(160, 120, [](int, int) { return 0.0f; });
    struct Case
    {
        float azimuth;
        float towardX, towardY; // where the shadow should lie
    };
    // Quarter turns cover both axes in both directions, so a swapped axis or a wrong sign fails at
    // least one case.
    for (const Case c :
         {Case{90.0f, -1.0f, 0.0f}, Case{270.0f, 1.0f, 0.0f}, Case{180.0f, 0.0f, -1.0f}, Case{0.0f, 0.0f, 1.0f}})
    {
        SCOPED_TRACE(c.azimuth);
        ImagePtr image(object->clone());
        ASSERT_TRUE(renderDropShadowsOnGpu(*image, *floor, *shadingWithLights({c.azimuth}), 40.0f, 0.3f).wasOk());
        const SxPoint centre = shadowCentre(*image, *object, cx, cy);
        // The dot product measures how far the shadow's centre lies along the expected direction.
        // With the light at 90 the direction is (-1, 0), so a centre at (-6, 0.5) counts as 6,
        // while a shift to the wrong side comes out negative.
        EXPECT_GT(centre.x * c.towardX + centre.y * c.towardY, 3.0f) << centre.x << ", " << centre.y;
        // Where the object is opaque, the object shows unchanged.
        EXPECT_EQ(image->getPixel(int(cx), int(cy)).toPacked(), object->getPixel(int(cx), int(cy)).toPacked());
    }

    // Two opposite lights over a grid of half the picture's size: each light's own shadow, on
    // both sides alike.
    const auto halfFloor = grid(80, 60, [](int, int) { return 0.0f; });
    ImagePtr image(object->clone());
    ASSERT_TRUE(renderDropShadowsOnGpu(*image, *halfFloor, *shadingWithLights({90.0f, 270.0f}), 40.0f, 0.3f).wasOk());
    // Both lights have the same colour and strength, so the summed alpha left and right of the
    // object can be compared. The split at x = 80 gives each side 80 columns.
    double left = 0.0, right = 0.0;
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x)
            if (object->getPixel(x, y).a == 0)
                (x < cx ? left : right) += image->getPixel(x, y).a;
    // The floor on the sum, about eight opaque pixels' worth, keeps the ratio below from comparing
    // next to nothing. That ratio has a wide tolerance since the petals are not mirrored left to
    // right.
    EXPECT_GT(left, 2000.0);
    EXPECT_NEAR(left / right, 1.0, 0.25);
}

TEST_F(GfxDepthShadows, PaperShadowsLieOnTheFarSideOfTheRelief)
{
    // A plateau lit from the right shades the paper at its left foot; lit from the left, the right.
    const auto depth = plateau(160, 120, 60, 40, 100, 80, 1.0f);
    for (const float azimuth : {90.0f, 270.0f})
    {
        SCOPED_TRACE(azimuth);
        ImagePtr image = whitePicture(160, 120);
        ASSERT_TRUE(renderShadowPaperOnGpu(*image, *depth, *shadingWithLights({azimuth}, 1.0f), 0, 60.0f).wasOk());
        // Both strips are 9 pixels wide and stop one pixel short of the plateau, which spans
        // columns 60 to 100. They mirror each other about its middle, and rows 45 to 75 stay clear
        // of its corners, so only the light's side can make them differ.
        const double leftFoot = darknessIn(*image, 50, 45, 58, 75);
        const double rightFoot = darknessIn(*image, 102, 45, 110, 75);
        const double far = azimuth == 90.0f ? leftFoot : rightFoot;
        const double near = azimuth == 90.0f ? rightFoot : leftFoot;
        EXPECT_GT(far, 40.0);
        // Some darkness may spill to the lit side here, up to a quarter of the far side's. The
        // dual version below is held to less than 1 of 255 there.
        EXPECT_LT(near, far / 4.0);

        ImagePtr dual = whitePicture(160, 120);
        const auto ground = grid(160, 120, [](int, int) { return 0.0f; });
        // The plateau is the first grid and the level ground the second, so the shadow comes from
        // the height between the two grids.
        ASSERT_TRUE(
            renderShadowPaperDualDepthOnGpu(*dual, *depth, *ground, *shadingWithLights({azimuth}, 1.0f), 0, 6.0f)
                .wasOk());
        const double dualFar =
            azimuth == 90.0f ? darknessIn(*dual, 50, 45, 58, 75) : darknessIn(*dual, 102, 45, 110, 75);
        const double dualNear =
            azimuth == 90.0f ? darknessIn(*dual, 102, 45, 110, 75) : darknessIn(*dual, 50, 45, 58, 75);
        EXPECT_GT(dualFar, 40.0);
        EXPECT_LT(dualNear, 1.0);
    }
}

TEST_F(GfxDepthShadows, TilesAgreeWithOnePiece)
{
    const ImagePtr object = cutOut(300, 220, 150.0f, 110.0f, 40.0f);
    // Smooth waves carry a chequerboard of 40 by 30 pixel blocks stepping by 0.8, so steep edges
    // occur all over the picture. A tile that scaled its depths by its own minimum and maximum
    // would give other bytes than the whole picture does.
    const auto relief = grid(
        300, 220,
        [](int x, int y) { return float(std::sin(x * 0.11) * std::cos(y * 0.07) + ((x / 40 + y / 30) % 2) * 0.8); });
    const auto second = grid(300, 220, [](int x, int y) { return float(0.3 * std::sin((x + y) * 0.05)); });
    // The paper operation uses the second light, the dual one the first, and the drop shadows
    // both.
    const auto shading = shadingWithLights({130.0f, 300.0f});
    const std::vector<std::pair<const char*, std::function<juce::Result(SxImageRgbaBytes&)>>> operations = {
        {"paper", [&](SxImageRgbaBytes& i) { return renderShadowPaperOnGpu(i, *relief, *shading, 1, 30.0f); }},
        {"dual",
         [&](SxImageRgbaBytes& i) { return renderShadowPaperDualDepthOnGpu(i, *relief, *second, *shading, 0, 3.0f); }},
        {"drop", [&](SxImageRgbaBytes& i) { return renderDropShadowsOnGpu(i, *relief, *shading, 20.0f, 0.5f); }},
    };
    for (const auto& [name, run] : operations)
    {
        SCOPED_TRACE(name);
        ImagePtr whole(object->clone());
        ASSERT_TRUE(run(*whole).wasOk());
        ImagePtr tiled(object->clone());
        {
            // The override holds only inside this block, after the one-piece result has been made.
            // Both picture sides, 300 and 220, exceed the limit, so the work is split across and
            // down.
            const GfxMaxTextureSizeOverride smallGpu(200); // tiles of at most 190 pixels
            const juce::Result result = run(*tiled);
            ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
        }
        // Without this check two untouched copies would agree and the comparison below would prove
        // nothing.
        EXPECT_FALSE(whole->equals(*object)) << "the shadow must show";
        EXPECT_LE(maxByteDifference(*whole, *tiled), 1);
    }
}

TEST_F(GfxDepthShadows, CutOutDropShadowsPicture)
{
    // Two lights, upper right and left: two soft shadows fall down-left and down-right.
    const ImagePtr object = cutOut(240, 180, 120.0f, 80.0f, 34.0f);
    const auto floor = grid(240, 180, [](int, int) { return 0.0f; });
    auto shading = shadingWithLights({45.0f, 315.0f});
    // A different colour and a weaker strength for the light at 315 degrees keep the two shadows
    // apart in the picture, so swapped or merged lights would show.
    shading->lights[1]->shadowColor = opaque(60, 20, 10);
    shading->lights[1]->shadowStrength = 0.45f;
    ImagePtr image(object->clone());
    ASSERT_TRUE(renderDropShadowsOnGpu(*image, *floor, *shading, 90.0f, 0.35f).wasOk());
    const ImagePtr picture = overPaper(*image);
    // The snapshot is written before the comparison, so the picture is there to look at even when
    // the comparison fails.
    test_support::writeSnapshot(picture->createJuceImage(), "gpu_drop_shadows_two_lights.png");
    EXPECT_TRUE(test_support::matchesGolden(picture->createJuceImage(), "gpu_library/drop_shadows_two_lights",
                                            test_support::golden::gpuRounding));
}
