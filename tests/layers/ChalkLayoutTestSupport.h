#pragma once
// Small synthetic atlases and pictures for the chalk stroke layouts.
#include "foundation/SxPropertySet.h"
#include "strokes/SpriteSheet.h"
#include "tests/support/ImageRefs.h"

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace chalk_layout_test
{
/** A sheet of landscape entries over a plain white atlas: entry i is (w x h) of the list. */
inline std::unique_ptr<SpriteSheet> makeSheet(const std::vector<std::pair<int, int>>& sizes)
{
    int atlasWidth = 0, atlasHeight = 1;
    for (auto [w, h] : sizes)
    {
        atlasWidth += w;
        atlasHeight = std::max(atlasHeight, h);
    }
    auto* atlas = new SxImageRgbaBytes(std::max(1, atlasWidth), atlasHeight);
    atlas->fill(sxPackColour(255, 255, 255, 255));
    SxPropertySet description;
    description.setInt("count", int(sizes.size()));
    int x = 0;
    for (size_t i = 0; i < sizes.size(); ++i)
    {
        const juce::String prefix = juce::String(int(i) + 1) + "_";
        description.setString(prefix + "name", "entry" + juce::String(int(i)));
        description.setInt(prefix + "x", x);
        description.setInt(prefix + "y", 0);
        description.setInt(prefix + "width", sizes[i].first);
        description.setInt(prefix + "height", sizes[i].second);
        x += sizes[i].first;
    }
    auto sheet = std::make_unique<SpriteSheet>();
    sheet->load(atlas, description.createXml()->toString(), 1.0f);
    return sheet;
}

/** A direction image whose every pixel reads back as the angle (getDirectionAt). */
inline ImageRef makeDirectionImage(int width, int height, float angle)
{
    ImageRef image(new SxImageRgbaBytes(width, height));
    const float dx = std::cos(angle) * 120.0f, dy = std::sin(angle) * 120.0f;
    image->fill(sxPackColour(uint8_t(128 - dy), uint8_t(128 + dx), uint8_t(128 + dy), uint8_t(128 - dx)));
    return image;
}

inline ImageRef makeSolid(int width, int height, uint32_t colour)
{
    ImageRef image(new SxImageRgbaBytes(width, height));
    image->fill(colour);
    return image;
}
} // namespace chalk_layout_test
