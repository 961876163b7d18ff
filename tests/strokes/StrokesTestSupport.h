#pragma once
// Helpers for the sprite renderer tests: small atlases, owned sprite lists and image comparison.
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxPixel.h"
#include "foundation/SxPropertySet.h"
#include "strokes/Sprite.h"
#include "strokes/SpriteSheet.h"
#include "tests/gpu/GpuTestSupport.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

struct AtlasEntryRect
{
    const char* name;
    double x, y, width, height;
};

/** The XML text of a sprite-sheet description, as the media tools write it. */
inline juce::String makeSheetDescription(const std::vector<AtlasEntryRect>& entries, int count = -1)
{
    SxPropertySet set;
    set.setInt("count", count < 0 ? int(entries.size()) : count);
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const juce::String prefix = juce::String(int(i) + 1) + "_";
        set.setString(prefix + "name", entries[i].name);
        set.setString(prefix + "x", juce::String(entries[i].x));
        set.setString(prefix + "y", juce::String(entries[i].y));
        set.setString(prefix + "width", juce::String(entries[i].width));
        set.setString(prefix + "height", juce::String(entries[i].height));
    }
    return set.createXml()->toString();
}

/** A sheet over a 32 x 16 atlas: entry 0 is the left 16 x 16 square, opaque white everywhere so
    that filtering at a stamp's edge sees opaque neighbours; entry 1, the right square, is opaque
    in its left half (x 16..23) and transparent in its right half. */
inline std::unique_ptr<SpriteSheet> makeTestSheet()
{
    auto* atlas = new SxImageRgbaBytes(32, 16);
    atlas->fill(sxPackColour(255, 255, 255, 255));
    for (int y = 0; y < 16; ++y)
        for (int x = 24; x < 32; ++x)
            atlas->setPixel(0, x, y);
    auto sheet = std::make_unique<SpriteSheet>();
    sheet->load(atlas, makeSheetDescription({{"solid", 0, 0, 16, 16}, {"half", 16, 0, 16, 16}}), 1.0f);
    return sheet;
}

/** Sprites owned by the test, with the plain list the renderers take. */
struct OwnedSprites
{
    std::vector<std::unique_ptr<Sprite>> owned;
    SpriteList list;

    Sprite& add(const SpriteSheet& sheet, int entry, float x, float y, float w, float h, float angle, uint32_t colour)
    {
        owned.push_back(std::make_unique<Sprite>());
        Sprite& s = *owned.back();
        s.setSheetIndex(sheet, entry);
        s.setTranslation(x, y);
        s.setSize(w, h);
        s.setOrientation(angle);
        s.setColour(colour);
        list.push_back(&s);
        return s;
    }
};

/** Checks two renders of the same sprites by different paths (tiled against one piece, per
    sprite against batched).

    They cannot always agree to the byte: vertex positions pass through different arithmetic (a
    projection of another size, a model matrix), so a vertex may round to a neighbouring sub-pixel
    step and an isolated pixel whose centre lies on a stamp's edge can flip in or out of that stamp;
    texture coordinates may shift by a rounding step too (a difference of 1). A seam would show as
    differences along the tile edges or as whole tiles that differ, so: at most 1 % of the pixels
    differ at all, at most one in 10,000 (and a few) by more than 2, and almost none of those lie on
    a tile edge. */
inline void expectSameUpToEdgeRounding(const SxImageRgbaBytes& whole, const SxImageRgbaBytes& tiled, int tileSize)
{
    ASSERT_EQ(whole.width, tiled.width);
    ASSERT_EQ(whole.height, tiled.height);
    size_t differing = 0, large = 0, largeOnEdges = 0;
    for (int y = 0; y < whole.height; ++y)
        for (int x = 0; x < whole.width; ++x)
        {
            const uint8_t* p = whole.getLinePointer(y) + size_t(x) * 4;
            const uint8_t* q = tiled.getLinePointer(y) + size_t(x) * 4;
            int largest = 0;
            for (int k = 0; k < 4; ++k)
                largest = std::max(largest, std::abs(int(p[k]) - int(q[k])));
            differing += largest > 0 ? 1 : 0;
            if (largest > 2)
            {
                ++large;
                const bool onEdge = (x % tileSize == 0 || x % tileSize == tileSize - 1 || y % tileSize == 0 ||
                                     y % tileSize == tileSize - 1) &&
                                    (x > 0 && y > 0 && x < whole.width - 1 && y < whole.height - 1);
                largeOnEdges += onEdge ? 1 : 0;
            }
        }
    const size_t pixels = size_t(whole.width) * size_t(whole.height);
    EXPECT_LE(differing, pixels / 100);
    EXPECT_LE(large, pixels / 10000 + 4);
    EXPECT_LE(largeOnEdges, 2u);
}

inline MaskPtr makeUniformMask(int width, int height, uint8_t value)
{
    MaskPtr mask(new SxImageAlphaByte(width, height));
    mask->fill(value);
    return mask;
}

/** A mask of seeded noise: a stand-in for a paper grain. */
inline MaskPtr makeNoiseMask(int width, int height, uint32_t seed)
{
    MaskPtr mask(new SxImageAlphaByte(width, height));
    std::mt19937 random(seed);
    for (int i = 0; i < width * height; ++i)
        mask->data[i] = uint8_t(random() >> 24);
    return mask;
}

/** A render as a framework image: with its alpha, or as an opaque picture. */
inline juce::Image toFrameworkImage(const SxImageRgbaBytes& image, bool keepAlpha = true)
{
    juce::Image out(keepAlpha ? juce::Image::ARGB : juce::Image::RGB, image.width, image.height, keepAlpha);
    juce::Image::BitmapData pixels(out, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
        {
            const SxPixel p = image.getPixel(x, y);
            pixels.setPixelColour(x, y, keepAlpha ? juce::Colour(p.r, p.g, p.b, p.a) : juce::Colour(p.r, p.g, p.b));
        }
    return out;
}

/** Writes a render into a PNG for a person to look at: with its alpha, or as an opaque picture. */
inline bool writePicturePng(const SxImageRgbaBytes& image, const juce::File& file, bool keepAlpha)
{
    const juce::Image out = toFrameworkImage(image, keepAlpha);
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream stream(file);
    juce::PNGImageFormat png;
    return stream.openedOk() && png.writeImageToStream(out, stream);
}
