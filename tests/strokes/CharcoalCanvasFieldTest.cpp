// The per-pixel paper darkness and photo brightness of a charcoal pass, read as linear filtering
// with clamped edges reads the textures at each pixel's centre.
#include "strokes/CharcoalCanvasField.h"
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
int darknessAt(const uint8_t* field, int width, int x, int y)
{
    return field[(size_t(y) * size_t(width) + size_t(x)) * 2];
}
int brightnessAt(const uint8_t* field, int width, int x, int y)
{
    return field[(size_t(y) * size_t(width) + size_t(x)) * 2 + 1];
}
} // namespace

TEST(CharcoalCanvasField, PaperRepeatsAndIsFilteredBetweenTexels)
{
    // A 2 x 1 paper: white then black.
    SxImageAlphaByte paper(2, 1);
    paper.data[0] = 255;
    paper.data[1] = 0;
    CharcoalFieldSources sources;
    sources.paper = &paper;

    struct Case
    {
        float scale, offsetX, originX;
        int expected[4]; // darkness of pixels 0..3
    };
    const Case cases[] = {
        {1.0f, 0.0f, 0.0f, {0, 255, 0, 255}},  // texel centres: the paper as it is, repeated
        {1.0f, 0.0f, 1.0f, {255, 0, 255, 0}},  // a tile further on continues the pattern
        {1.0f, 1.0f, 0.0f, {255, 0, 255, 0}},  // the canvas offset shifts it
        {2.0f, 0.0f, 0.0f, {0, 64, 191, 255}}, // enlarged: filtered, edges clamped inside one repeat
        {1.0f, 0.5f, 0.0f, {128, 0, 128, 0}},  // between texels the mean; at the wrap the edge texel
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " offset " << c.offsetX << " origin " << c.originX);
        sources.paperScale = c.scale;
        sources.paperOffset = {c.offsetX, 0.0f};
        const auto field = makeCharcoalCanvasField(sources, 4, 2, {c.originX, 0.0f});
        ASSERT_NE(field, nullptr);
        for (int x = 0; x < 4; ++x)
        {
            EXPECT_NEAR(darknessAt(field.get(), 4, x, 0), c.expected[x], 1) << x;
            EXPECT_EQ(darknessAt(field.get(), 4, x, 1), darknessAt(field.get(), 4, x, 0)) << x;
            EXPECT_EQ(brightnessAt(field.get(), 4, x, 0), 0) << x; // no photo
        }
    }

    // An empty paper reads as full tooth; no pass has no field.
    SxImageAlphaByte empty;
    sources.paper = &empty;
    const auto flat = makeCharcoalCanvasField(sources, 3, 1, {});
    EXPECT_EQ(darknessAt(flat.get(), 3, 2, 0), 255);
    EXPECT_EQ(makeCharcoalCanvasField(sources, 0, 5, {}), nullptr);
}

TEST(CharcoalCanvasField, PhotoIsStretchedOverTheCanvasAsBrightness)
{
    // A 2 x 1 photo, green then white, over a canvas 4 pixels wide.
    SxImageRgbaBytes photo(2, 1);
    photo.setPixel(sxPackColour(255, 0, 255, 0), 0, 0);
    photo.setPixel(sxPackColour(255, 255, 255, 255), 1, 0);
    SxImageAlphaByte paper(1, 1);
    paper.data[0] = 0;
    CharcoalFieldSources sources;
    sources.paper = &paper;
    sources.photo = &photo;
    sources.photoScale = {0.5f, 1.0f};

    const auto brightness = [](double r, double g, double b)
    { return std::sqrt(0.241 * r * r + 0.691 * g * g + 0.068 * b * b) * 255.0; };
    const auto field = makeCharcoalCanvasField(sources, 4, 1, {});
    // Pixel centres fall a quarter and three quarters between the two photo pixels, and clamp
    // beyond them; the brightness is that of the filtered colour.
    const double expected[4] = {brightness(0, 1, 0), brightness(0.25, 1, 0.25), brightness(0.75, 1, 0.75), 255.0};
    for (int x = 0; x < 4; ++x)
    {
        EXPECT_NEAR(brightnessAt(field.get(), 4, x, 0), expected[x], 1.0) << x;
        EXPECT_EQ(darknessAt(field.get(), 4, x, 0), 255) << x;
    }

    // The right-hand tile of the same canvas reads the same photo positions.
    const auto tile = makeCharcoalCanvasField(sources, 2, 1, {2.0f, 0.0f});
    EXPECT_EQ(brightnessAt(tile.get(), 2, 0, 0), brightnessAt(field.get(), 4, 2, 0));
    EXPECT_EQ(brightnessAt(tile.get(), 2, 1, 0), brightnessAt(field.get(), 4, 3, 0));
}
