#pragma once
// Brush atlases: one image holding many brush stamps, with named rectangles and colour statistics.
#include "foundation/SxRect.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

class SxImageRgbaBytes;

/** One named rectangle of an atlas. */
struct SpriteSheetEntry
{
    juce::String name;
    SxRect rect{0.0f, 0.0f, 0.0f, 0.0f}; ///< inclusive: right = left + width - 1, in atlas pixels
    uint8_t flag = 0;
    int32_t firstIndex = 0;  ///< position of the entry's first index in the sheet's index list
    uint32_t meanColour = 0; ///< packed A, R, G, B; see SpriteSheet::load
    float labColour[4] = {}; ///< [1..3] = L*, a*, b* of meanColour; [0] stays 0

    /** int(right - left + 1) and int(bottom - top + 1). */
    int pixelWidth() const noexcept { return int(rect.right - rect.left + 1.0f); }
    int pixelHeight() const noexcept { return int(rect.bottom - rect.top + 1.0f); }
};

/** One corner of an entry's quad: position in the entry's scaled size and atlas texture coordinate. */
struct SpriteSheetVertex
{
    float x, y, u, v;
};

/** A brush atlas and its entries.

    Created by an effect for a render and deleted afterwards; used by one thread at a time. An
    atlas handed to load or setAtlas is released (deleted with its last reference) by the sheet
    when ownsAtlas is set. With convertAtlas set, loading turns the atlas into R, G, B, A byte order
    for texture upload, and a sheet that does not own its atlas turns it back when it lets go.

    Entry k owns vertices 4k .. 4k+3 (top-left, top-right, bottom-right, bottom-left) and the
    indices 4k, 4k+1, 4k+2, 4k+2, 4k+3, 4k at positions 6k .. 6k+5. */
class SpriteSheet
{
public:
    std::vector<SpriteSheetEntry> entries;
    SxImageRgbaBytes* atlas = nullptr;
    bool ownsAtlas = true;
    bool convertAtlas = true;
    unsigned int atlasTexture = 0; ///< the GL texture a renderer last made for the atlas; informational
    std::vector<SpriteSheetVertex> vertices;
    std::vector<int32_t> indices;

    SpriteSheet() = default;
    SpriteSheet(const SpriteSheet&) = delete;
    SpriteSheet& operator=(const SpriteSheet&) = delete;

    /** Lets go of the atlas (see the class comment). */
    virtual ~SpriteSheet();

    virtual void setOwnsAtlas(bool owns);
    void setConvertAtlas(bool convert);

    /** Takes the atlas (A, R, G, B order; ownership as ownsAtlas says) and builds the entries from
        the description: the XML form of a property set with "count" and, for i = 1 .. count,
        "i_name", "i_x", "i_y", "i_width", "i_height" (numbers default to 0). Positions and sizes
        are multiplied by scale and must refer to the atlas as given.

        Entries are checked against the atlas: a rectangle reaching outside it is clipped to it,
        and an entry left less than one pixel wide or high (missing keys, zero or negative size,
        wholly outside the atlas) is skipped, so every entry is drawable. The count is capped by the
        number of keys in the description. Text that is not XML leaves the atlas and no entries.
        Any atlas held before is let go first and the old entries are dropped. */
    void load(SxImageRgbaBytes* atlas, const juce::String& description, float scale);

    /** Appends an entry with the given name and inclusive rectangle, all other fields 0, and no
        vertices or indices (for sheets drawn one sprite at a time without sheet buffers). */
    void appendEntry(const juce::String& name, const SxRect& rect);

    /** Holds the atlas as it is (no byte-order change, no entries built); any atlas held before is
        let go first. */
    void setAtlas(SxImageRgbaBytes* newAtlas);

    int getNumEntries() const noexcept { return int(entries.size()); }

    /** The entry, or null when the index is outside the sheet. */
    const SpriteSheetEntry* getEntry(int index) const noexcept;

    /** (left/W, top/H, right/W, top/H, right/W, bottom/H, left/W, bottom/H) with W, H the atlas
        size. False (and zeros) for an index outside the sheet or without an atlas. */
    bool getEntryTexCoords(int index, float out[8]) const noexcept;

    /** The entry's aspect ratio fitted into the box: portrait entries take maxHeight, the others
        maxWidth. False (and 0, 0) for an index outside the sheet. */
    bool getFittedSize(int index, float maxWidth, float maxHeight, float& width, float& height) const noexcept;

    /** The smallest side over all entries after fitting each into the box; 50000 when empty. */
    float getSmallestFittedExtent(float maxWidth, float maxHeight) const noexcept;

    /** A new image (caller holds its reference) with a copy of the entry's rectangle of the atlas
        as it is stored now; null for an index outside the sheet or without an atlas. */
    SxImageRgbaBytes* extractEntryImage(int index) const;

private:
    void letGoOfAtlas();
};

/** L*, a*, b* of the packed colour's red, green and blue into record[1..3]; record[0] untouched. */
void argbPixelToLab(uint32_t packedColour, float record[4]);

/** Linear-light CIE XYZ of sRGB values in 0..1. */
void srgbToXyz(float r, float g, float b, float& x, float& y, float& z);

/** The sRGB curve undone: the linear light of one encoded value in 0..1 (the first step of
    srgbToXyz, for callers that tabulate it). */
float srgbToLinear(float encoded);

/** CIE XYZ of linear-light red, green and blue (the second step of srgbToXyz). */
void linearRgbToXyz(double r, double g, double b, float& x, float& y, float& z);

/** CIE L*a*b* of XYZ under the D65 white (0.950456, 1, 1.088754). */
void xyzToLab(float x, float y, float z, float& l, float& a, float& bStar);
