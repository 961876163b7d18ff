/*
 * Turns one atlas image and an XML description into a list of sprites, each with a clipped
 * rectangle, a textured quad and a mean colour kept both packed and as Lab. The atlas's byte order
 * is shared state: load measures colours while the bytes are A, R, G, B and, if convertAtlas is
 * set, leaves them as R, G, B, A until the atlas is let go. The lookup functions then work from
 * the entry list by index. The colour functions at the end form a chain from packed pixel through
 * linear light and XYZ to Lab.
 */
#include "strokes/SpriteSheet.h"

#include "foundation/SxCheckedInput.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxPropertySet.h"
#include "foundation/SxXmlReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
/** Alpha-weighted mean colour of the rectangle (x, y, w, h) of an atlas in A, R, G, B order,
    clipped to the atlas. */
uint32_t meanColourOf(const SxImageRgbaBytes& atlas, float x, float y, float w, float h)
{
    // Colour is weighted by alpha, but alpha is averaged over every pixel visited. One opaque
    // pixel with red 200 beside one fully transparent pixel gives red 200 / 1 = 200 and alpha 255
    // / 2 = 127.
    int32_t red = 0, green = 0, blue = 0, alphaSum = 0;
    float weight = 0.0f, pixelCount = 0.0f;
    const int firstRow = std::max(int(y), 0);
    const int firstColumn = std::max(int(x), 0);
    for (int j = firstRow; float(j) < y + h && j < atlas.height; ++j)
    {
        const uint8_t* row = atlas.getLinePointer(j);
        for (int c = firstColumn; float(c) < x + w && c < atlas.width; ++c)
        {
            const uint8_t* p = row + size_t(c) * 4;
            pixelCount += 1.0f;
            if (p[0] == 0)
                continue;
            const float a = float(p[0]) / 255.0f;
            red = int32_t(float(p[1]) * a + float(red));
            green = int32_t(float(p[2]) * a + float(green));
            blue = int32_t(float(p[3]) * a + float(blue));
            weight += a;
            alphaSum += p[0];
        }
    }
    // Reached with zero weight when the clipped rectangle is empty or wholly transparent;
    // returning here avoids dividing by zero.
    if (weight == 0.0f)
        return 0;
    auto byte = [](float v) { return uint32_t(uint8_t(std::clamp(int(v), 0, 255))); };
    // Packed with alpha in the lowest byte, then red, green and blue, the layout argbPixelToLab
    // unpacks.
    return byte(float(alphaSum) / pixelCount) | (byte(float(red) / weight) << 8) | (byte(float(green) / weight) << 16) |
           (byte(float(blue) / weight) << 24);
}

float labF(float t)
{
    // The cube root and the straight line meet at this threshold, both giving about 0.2069, so
    // there is no jump. Small and negative inputs take the line and never reach pow.
    if (double(t) >= 0.008856451679035631)
        return float(std::pow(double(t), double(0.3333333432674408f)));
    return float(double(t) * 7.787037037037037 + 0.13793103448275862);
}

float linearised(float c)
{
    const double v = c;
    return float(v <= 0.0404482362771076 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
}
} // namespace

//==================================================================================================

SpriteSheet::~SpriteSheet()
{
    letGoOfAtlas();
}

void SpriteSheet::setOwnsAtlas(bool owns)
{
    // Read only when the atlas is let go, so it also applies to an atlas already held.
    ownsAtlas = owns;
}
void SpriteSheet::setConvertAtlas(bool convert)
{
    // Must keep its value from load until the atlas is let go, because the same flag decides both
    // the conversion and its reversal.
    convertAtlas = convert;
}

void SpriteSheet::letGoOfAtlas()
{
    if (atlas == nullptr)
        return;
    // A borrowed atlas goes back to its owner in A, R, G, B order; an owned one is released
    // without that work.
    if (ownsAtlas)
        atlas->release();
    else if (convertAtlas)
        atlas->convertFromRgbaOrder();
    atlas = nullptr;
}

void SpriteSheet::setAtlas(SxImageRgbaBytes* newAtlas)
{
    // Without this check, setting the same owned atlas again would release it and then keep the
    // pointer.
    if (newAtlas == atlas)
        return;
    letGoOfAtlas();
    // No conversion happens here and the entries stay as they are. With convertAtlas set, the
    // image must already be in R, G, B, A order, since letting go converts it back.
    atlas = newAtlas;
}

void SpriteSheet::appendEntry(const juce::String& name, const SxRect& rect)
{
    // Only name and rectangle are filled in; unlike load, this adds no quad and computes no mean
    // colour.
    SpriteSheetEntry entry;
    entry.name = name;
    entry.rect = rect;
    entries.push_back(entry);
}

void SpriteSheet::load(SxImageRgbaBytes* newAtlas, const juce::String& description, float scale)
{
    if (newAtlas != atlas)
        letGoOfAtlas();
    else if (atlas != nullptr && convertAtlas)
        atlas->convertFromRgbaOrder(); // loaded before: the statistics read A, R, G, B
    entries.clear();
    vertices.clear();
    indices.clear();
    atlas = newAtlas;

    if (auto xml = parseXmlText(description); xml != nullptr && atlas != nullptr)
    {
        SxPropertySet set;
        set.restoreFromXml(*xml);
        // Every entry needs keys of its own, so a count beyond the number of keys is a damaged file.
        const int keyCount = set.getAllProperties().size();
        const int count = std::min(checkedIntFromDouble(set.getDoubleValue("count", 0.0), 0), keyCount);

        const float atlasWidth = float(atlas->width);
        const float atlasHeight = float(atlas->height);
        for (int i = 1; i <= count; ++i)
        {
            const juce::String prefix = juce::String(i) + "_";
            // The description's coordinates are multiplied by scale, so one description can serve
            // an atlas of another size.
            float x = checkedFloatFromDouble(double(scale) * set.getDoubleValue(prefix + "x", 0.0), 0.0f);
            float y = checkedFloatFromDouble(double(scale) * set.getDoubleValue(prefix + "y", 0.0), 0.0f);
            float w = checkedFloatFromDouble(double(scale) * set.getDoubleValue(prefix + "width", 0.0), 0.0f);
            float h = checkedFloatFromDouble(double(scale) * set.getDoubleValue(prefix + "height", 0.0), 0.0f);

            // Keep the rectangle inside the atlas; skip entries with nothing left to draw.
            float right = std::min(x + w - 1.0f, atlasWidth - 1.0f);
            float bottom = std::min(y + h - 1.0f, atlasHeight - 1.0f);
            // Right and bottom are inclusive and were fixed before this clamp, so a negative start
            // shortens the sprite instead of shifting it: x = -4 with width 20 gives right 15,
            // then x 0 and width 16.
            x = std::max(x, 0.0f);
            y = std::max(y, 0.0f);
            w = right - x + 1.0f;
            h = bottom - y + 1.0f;
            // Written as a negation so that NaN is skipped too. A skipped entry leaves no gap: if
            // the second of three is dropped, the third gets index 1.
            if (!(w >= 1.0f && h >= 1.0f))
                continue;

            SpriteSheetEntry entry;
            entry.name = set.getValue(prefix + "name", {});
            entry.rect = SxRect(x, y, right, bottom);
            entry.firstIndex = int32_t(indices.size());

            // Texture coordinates end at the inclusive right and bottom, as in getEntryTexCoords;
            // the two must change together.
            const float u0 = x / atlasWidth, u1 = right / atlasWidth;
            const float v0 = y / atlasHeight, v1 = bottom / atlasHeight;
            const int32_t base = int32_t(vertices.size());
            vertices.push_back({0.0f, 0.0f, u0, v0});
            vertices.push_back({w, 0.0f, u1, v0});
            vertices.push_back({w, h, u1, v1});
            vertices.push_back({0.0f, h, u0, v1});
            // Two triangles share the diagonal from corner 0 to corner 2. Each quad adds four
            // vertices and six indices, so the second one starts at vertex 4 and index 6.
            for (int32_t k : {0, 1, 2, 2, 3, 0})
                indices.push_back(base + k);

            entry.meanColour = meanColourOf(*atlas, x, y, w, h);
            argbPixelToLab(entry.meanColour, entry.labColour);
            entries.push_back(entry);
        }
    }

    // Has to come last, as meanColourOf reads alpha from byte 0. It also runs when the description
    // fails to parse, leaving an atlas without entries.
    if (atlas != nullptr && convertAtlas)
        atlas->convertToRgbaOrder();
}

const SpriteSheetEntry* SpriteSheet::getEntry(int index) const noexcept
{
    if (index < 0 || index >= int(entries.size()))
        return nullptr;
    // The pointer must not be kept across load, which clears the list.
    return &entries[size_t(index)];
}

bool SpriteSheet::getEntryTexCoords(int index, float out[8]) const noexcept
{
    const SpriteSheetEntry* entry = getEntry(index);
    if (entry == nullptr || atlas == nullptr)
    {
        std::fill(out, out + 8, 0.0f);
        return false;
    }
    const float w = float(atlas->width), h = float(atlas->height);
    const SxRect& r = entry->rect;
    const float values[8] = {r.left / w,  r.top / h,    r.right / w, r.top / h,
                             r.right / w, r.bottom / h, r.left / w,  r.bottom / h};
    std::copy(values, values + 8, out);
    return true;
}

bool SpriteSheet::getFittedSize(int index, float maxWidth, float maxHeight, float& width, float& height) const noexcept
{
    const SpriteSheetEntry* entry = getEntry(index);
    if (entry == nullptr)
    {
        width = height = 0.0f;
        return false;
    }
    // The longer side decides which limit applies: 20 x 40 pixels with both limits 100 gives 50 x
    // 100, and 40 x 20 gives 100 x 50.
    const float aspect = float(entry->pixelWidth()) / float(entry->pixelHeight());
    if (aspect < 1.0f)
    {
        width = maxHeight * aspect;
        height = maxHeight;
    }
    else
    {
        width = maxWidth;
        height = maxWidth / aspect;
    }
    return true;
}

float SpriteSheet::getSmallestFittedExtent(float maxWidth, float maxHeight) const noexcept
{
    // Also the result for a sheet without entries.
    float smallest = 50000.0f;
    for (int i = 0; i < int(entries.size()); ++i)
    {
        float w = 0.0f, h = 0.0f;
        getFittedSize(i, maxWidth, maxHeight, w, h);
        smallest = std::min(smallest, std::min(w, h));
    }
    return smallest;
}

SxImageRgbaBytes* SpriteSheet::extractEntryImage(int index) const
{
    const SpriteSheetEntry* entry = getEntry(index);
    if (entry == nullptr || atlas == nullptr || atlas->data == nullptr)
        return nullptr;
    const int w = entry->pixelWidth(), h = entry->pixelHeight();
    // The sheet keeps no pointer to the new image, so the caller must dispose of it.
    auto* image = new SxImageRgbaBytes(w, h);
    image->blitFrom(*atlas, entry->rect.left, entry->rect.top, entry->rect.right, entry->rect.bottom, 0.0f, 0.0f);
    return image;
}

//==================================================================================================

void argbPixelToLab(uint32_t packedColour, float record[4])
{
    // The alpha byte is ignored, and record[0] is left untouched for the caller.
    const float r = float((packedColour >> 8) & 0xff) / 255.0f;
    const float g = float((packedColour >> 16) & 0xff) / 255.0f;
    const float b = float((packedColour >> 24) & 0xff) / 255.0f;
    float x, y, z;
    srgbToXyz(r, g, b, x, y, z);
    xyzToLab(x, y, z, record[1], record[2], record[3]);
}

void srgbToXyz(float r, float g, float b, float& x, float& y, float& z)
{
    linearRgbToXyz(linearised(r), linearised(g), linearised(b), x, y, z);
}

float srgbToLinear(float encoded)
{
    return linearised(encoded);
}

void linearRgbToXyz(double lr, double lg, double lb, float& x, float& y, float& z)
{
    // Expects linear light, not encoded sRGB. White (1, 1, 1) gives about (0.9505, 1.0, 1.089),
    // close to the divisors in xyzToLab, so its a and b come out near 0.
    x = float(0.41239558896741424 * lr + 0.3575834307637148 * lg + 0.18049264738170157 * lb);
    y = float(0.21258623078559555 * lr + 0.7151703037034108 * lg + 0.07220049864333623 * lb);
    z = float(0.019297215491746945 * lr + 0.11918386458084854 * lg + 0.9504971251315798 * lb);
}

void xyzToLab(float x, float y, float z, float& l, float& a, float& bStar)
{
    const float fx = labF(float(double(x) / 0.950456));
    const float fy = labF(y);
    const float fz = labF(float(double(z) / 1.088754));
    // For black, labF(0) is 0.13793, and 116 times that minus 16 gives a lightness of 0.
    l = 116.0f * fy - 16.0f;
    a = 500.0f * (fx - fy);
    bStar = 200.0f * (fy - fz);
}
