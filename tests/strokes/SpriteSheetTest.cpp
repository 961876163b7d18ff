/*
 * Loads small atlases with known pixels into a SpriteSheet and compares the entries, texture
 * coordinates, vertices, indices and colour statistics with values worked out by hand. A load
 * takes an atlas, an XML description and a scale; it reads statistics in A, R, G, B order and then
 * converts the pixels to R, G, B, A unless conversion is switched off. Other tests cover bad
 * descriptions, reloading, who releases the atlas, and how a Sprite takes its texture coordinates
 * from a sheet. An atlas is reference counted, so each test either hands its reference to the
 * sheet or releases it itself.
 */
#include "tests/strokes/StrokesTestSupport.h"

#include <chrono>

namespace
{
constexpr uint32_t red = sxPackColour(255, 255, 0, 0);

/** A 64 x 32 atlas (A, R, G, B order) with regions the statistics tests read:
    (0..15, 0..15) opaque red; (16..31, 0..7) alpha 128 of (10, 200, 30); (32..47, 0..15)
    transparent; (48..63, 0..15) opaque white on the left half, transparent on the right. */
SxImageRgbaBytes* makeStatisticsAtlas()
{
    // The caller receives the first reference and has to pass it to an owning sheet or release it.
    auto* atlas = new SxImageRgbaBytes(64, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
        {
            // Pixels that no branch below claims stay fully transparent, including the region from
            // x = 32 to 47.
            uint32_t c = 0;
            if (x < 16 && y < 16)
                c = red;
            else if (x >= 16 && x < 32 && y < 8)
                c = sxPackColour(128, 10, 200, 30);
            else if (x >= 48 && x < 56 && y < 16)
                c = sxPackColour(255, 255, 255, 255);
            atlas->setPixel(c, x, y);
        }
    return atlas;
}

// Deleter for std::unique_ptr that gives back one reference instead of deleting, since a sheet or
// another holder may still share the image.
struct AtlasRelease
{
    void operator()(SxImageRgbaBytes* image) const { image->release(); }
};
} // namespace

TEST(SpriteSheet, LoadsEntriesWithTextureCoordinatesVerticesAndIndices)
{
    SpriteSheet sheet;
    sheet.load(makeStatisticsAtlas(),
               makeSheetDescription({{"red", 0, 0, 16, 16}, {"tinted", 16, 0, 16, 8}, {"clear", 32, 0, 16, 16}}), 1.0f);
    ASSERT_EQ(sheet.getNumEntries(), 3);

    const SpriteSheetEntry& tinted = *sheet.getEntry(1);
    EXPECT_EQ(tinted.name, "tinted");
    // The right and bottom edges are the last pixels inside: 16 + 16 - 1 = 31 and 0 + 8 - 1 = 7.
    EXPECT_EQ(tinted.rect, SxRect(16, 0, 31, 7));
    // Each entry is a quad of two triangles, so it takes 6 indices and the second entry starts at
    // 6.
    EXPECT_EQ(tinted.firstIndex, 6);
    EXPECT_EQ(tinted.flag, 0);

    float uv[8];
    ASSERT_TRUE(sheet.getEntryTexCoords(1, uv));
    // Corners run top left, top right, bottom right, bottom left. The far edges use the last
    // pixel, 31 and 7, not 32 and 8.
    const float expected[8] = {16 / 64.0f, 0, 31 / 64.0f, 0, 31 / 64.0f, 7 / 32.0f, 16 / 64.0f, 7 / 32.0f};
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(uv[i], expected[i]) << i;

    ASSERT_EQ(sheet.vertices.size(), 12u);
    // Each entry has 4 vertices, so 4 + 2 is the bottom right corner of the second one. Its
    // position is relative to the entry's own corner and spans the full 16 x 8, while its texture
    // coordinates stop at the last pixel.
    const SpriteSheetVertex& bottomRight = sheet.vertices[4 + 2];
    EXPECT_FLOAT_EQ(bottomRight.x, 16.0f);
    EXPECT_FLOAT_EQ(bottomRight.y, 8.0f);
    EXPECT_FLOAT_EQ(bottomRight.u, 31 / 64.0f);
    EXPECT_FLOAT_EQ(bottomRight.v, 7 / 32.0f);
    const std::vector<int32_t> secondIndices(sheet.indices.begin() + 6, sheet.indices.begin() + 12);
    // Indices count vertices over the whole sheet, so the second quad starts at vertex 4. Both
    // triangles share the diagonal from 4 to 6.
    EXPECT_EQ(secondIndices, (std::vector<int32_t>{4, 5, 6, 6, 7, 4}));

    // Loading converts the owned atlas to R, G, B, A for upload.
    EXPECT_EQ(sheet.atlas->data[0], 255); // red first
    // Opaque red is stored as 255, 255, 0, 0 before conversion and 255, 0, 0, 255 after it, so
    // this byte is the one that changes from 0 to 255.
    EXPECT_EQ(sheet.atlas->data[3], 255); // alpha last
}

TEST(SpriteSheet, EntryColourStatistics)
{
    SpriteSheet sheet;
    sheet.load(
        makeStatisticsAtlas(),
        makeSheetDescription(
            {{"red", 0, 0, 16, 16}, {"tinted", 16, 0, 16, 8}, {"clear", 32, 0, 16, 16}, {"half", 48, 0, 16, 16}}),
        1.0f);
    ASSERT_EQ(sheet.getNumEntries(), 4);

    struct Case
    {
        const char* name;
        uint32_t meanColour;
        float l, a, b;
    };
    // A negative l skips the Lab comparison for that row. In the alpha 128 row, 200 becomes 100
    // when weighted by 128 / 255 and truncated, and 100 x 255 / 128 gives 199. In the half covered
    // row, 128 of 256 pixels have alpha 255, so the mean of 127.5 truncates to 127.
    const Case cases[] = {
        // sRGB red: L* 53.24, a* 80.09, b* 67.20.
        {"opaque red", red, 53.24f, 80.09f, 67.20f},
        // alpha 128: the colour sums truncate per pixel (10 x 0.502 adds 5), so 10 becomes 9.
        {"alpha 128", sxPackColour(128, 9, 199, 29), -1, 0, 0},
        {"transparent", 0, 0.0f, 0.0f, 0.0f},
        // Half the rectangle transparent: mean alpha over all pixels, colour over the opaque ones.
        {"half covered", sxPackColour(127, 255, 255, 255), 100.0f, 0.0f, 0.0f},
    };
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(cases[i].name);
        const SpriteSheetEntry& e = *sheet.getEntry(i);
        EXPECT_EQ(e.meanColour, cases[i].meanColour);
        // The first element stays 0; L*, a* and b* follow in elements 1 to 3.
        EXPECT_EQ(e.labColour[0], 0.0f);
        if (cases[i].l >= 0.0f)
        {
            EXPECT_NEAR(e.labColour[1], cases[i].l, 0.02f);
            EXPECT_NEAR(e.labColour[2], cases[i].a, 0.05f);
            EXPECT_NEAR(e.labColour[3], cases[i].b, 0.05f);
        }
    }
}

TEST(SpriteSheet, ScaleMultipliesPositionsAndSizes)
{
    SpriteSheet sheet;
    sheet.load(new SxImageRgbaBytes(64, 32), makeSheetDescription({{"scaled", 10, 4, 21, 9}}), 0.5f);
    ASSERT_EQ(sheet.getNumEntries(), 1);
    const SxRect& r = sheet.getEntry(0)->rect;
    EXPECT_FLOAT_EQ(r.left, 5.0f);
    // The scale is applied before the last-pixel step: 10 x 0.5 + 21 x 0.5 - 1 = 14.5. Scaling the
    // unscaled edge, 30, would give 15. The bottom edge follows the same way: 2 + 4.5 - 1 = 5.5.
    EXPECT_FLOAT_EQ(r.right, 14.5f);
    EXPECT_FLOAT_EQ(r.top, 2.0f);
    EXPECT_FLOAT_EQ(r.bottom, 5.5f);
    // Vertices carry the full scaled size, 21 x 0.5 = 10.5 and 9 x 0.5 = 4.5, without the
    // last-pixel step.
    EXPECT_FLOAT_EQ(sheet.vertices[1].x, 10.5f);
    EXPECT_FLOAT_EQ(sheet.vertices[2].y, 4.5f);
}

TEST(SpriteSheet, FittedSizesFollowTheEntryAspect)
{
    SpriteSheet sheet;
    // With no entries there is nothing to take a minimum of, and the result is this large start
    // value.
    EXPECT_EQ(sheet.getSmallestFittedExtent(100, 60), 50000.0f);

    sheet.load(
        new SxImageRgbaBytes(128, 64),
        makeSheetDescription({{"portrait", 0, 0, 20, 40}, {"landscape", 20, 0, 40, 20}, {"square", 60, 0, 30, 30}}),
        1.0f);
    // The portrait entry takes the height of 60, and its width follows as 60 x 20 / 40 = 30. The
    // landscape entry takes the width of 100, and its height follows as 50. The square one goes by
    // the width too, so its height of 100 exceeds the 60 asked for.
    const struct
    {
        int index;
        float width, height;
    } cases[] = {{0, 30, 60}, {1, 100, 50}, {2, 100, 100}};
    for (const auto& c : cases)
    {
        // Start values no fitted size can have, so an output left unwritten would show.
        float w = -1, h = -1;
        EXPECT_TRUE(sheet.getFittedSize(c.index, 100, 60, w, h));
        EXPECT_FLOAT_EQ(w, c.width) << c.index;
        EXPECT_FLOAT_EQ(h, c.height) << c.index;
    }
    // The smallest side over the three fitted sizes is the portrait width of 30.
    EXPECT_FLOAT_EQ(sheet.getSmallestFittedExtent(100, 60), 30.0f);
}

TEST(SpriteSheet, EntriesAreCheckedAgainstTheAtlas)
{
    SpriteSheet sheet;
    sheet.load(makeStatisticsAtlas(),
               makeSheetDescription({{"reaches out", 56, 24, 16, 16}, // clipped to 56..63, 24..31
                                     {"wholly outside", 70, 0, 8, 8}, // dropped
                                     {"negative size", 0, 0, -4, 8},  // dropped
                                     {"inside", 0, 0, 16, 16},
                                     {"above and left", -4, -4, 8, 8}}), // clipped to 0..3
               1.0f);
    ASSERT_EQ(sheet.getNumEntries(), 3);
    EXPECT_EQ(sheet.getEntry(0)->name, "reaches out");
    EXPECT_EQ(sheet.getEntry(0)->rect, SxRect(56, 24, 63, 31));
    EXPECT_EQ(sheet.getEntry(1)->name, "inside");
    // Dropped entries use up no index range, so this one follows directly on the first.
    EXPECT_EQ(sheet.getEntry(1)->firstIndex, 6);
    EXPECT_EQ(sheet.getEntry(2)->rect, SxRect(0, 0, 3, 3));
    EXPECT_EQ(sheet.vertices.size(), 12u);
    // The last triangle closes on its quad's first corner, and the third kept quad starts at
    // vertex 2 x 4 = 8.
    EXPECT_EQ(sheet.indices.back(), 8);

    // Numbers no float holds take the default 0: a place of 1e300 becomes 0, a size of 1e300
    // leaves nothing to draw.
    SpriteSheet far;
    far.load(makeStatisticsAtlas(),
             makeSheetDescription({{"far place", 1e300, 0, 8, 8}, {"far size", 0, 0, 1e300, 1e300}}), 1.0f);
    ASSERT_EQ(far.getNumEntries(), 1);
    EXPECT_EQ(far.getEntry(0)->name, "far place");
    EXPECT_EQ(far.getEntry(0)->rect, SxRect(0, 0, 7, 7));

    // Missing keys: nothing to draw, so no entry.
    SpriteSheet sparse;
    SxPropertySet set;
    // Two entries are promised, but the first has only a name and the second has no keys.
    set.setInt("count", 2);
    set.setString("1_name", "nameless");
    sparse.load(new SxImageRgbaBytes(8, 8), set.createXml()->toString(), 1.0f);
    EXPECT_EQ(sparse.getNumEntries(), 0);
}

TEST(SpriteSheet, IndicesOutsideTheSheetAreRefused)
{
    SpriteSheet sheet;
    sheet.load(new SxImageRgbaBytes(16, 16), makeSheetDescription({{"only", 0, 0, 16, 16}}), 1.0f);
    // One below the range, the first index past the single entry, and one far beyond.
    for (int index : {-1, 1, 1000})
    {
        SCOPED_TRACE(index);
        EXPECT_EQ(sheet.getEntry(index), nullptr);
        // Filled with 9 so that the check for 0 proves a refused call clears its output.
        float uv[8] = {9, 9, 9, 9, 9, 9, 9, 9};
        EXPECT_FALSE(sheet.getEntryTexCoords(index, uv));
        EXPECT_EQ(uv[7], 0.0f);
        float w = 9, h = 9;
        EXPECT_FALSE(sheet.getFittedSize(index, 10, 10, w, h));
        EXPECT_EQ(w, 0.0f);
        EXPECT_EQ(sheet.extractEntryImage(index), nullptr);
        Sprite sprite;
        EXPECT_FALSE(sprite.setSheetIndex(sheet, index));
        // The sprite records the index it was asked for even when the sheet refuses it.
        EXPECT_EQ(sprite.sheetIndex, index);
        EXPECT_EQ(sprite.texCoords[2], 0.0f);
    }
}

TEST(SpriteSheet, DescriptionsThatAreNotUsable)
{
    // Not XML: the atlas is kept (and converted), no entries.
    SxImageRgbaBytes* atlas = makeStatisticsAtlas();
    SpriteSheet sheet;
    sheet.load(atlas, "this is not XML", 1.0f);
    EXPECT_EQ(sheet.getNumEntries(), 0);
    EXPECT_EQ(sheet.atlas, atlas);
    EXPECT_EQ(atlas->data[3], 255); // red's alpha moved to the last byte

    // A count far beyond the keys does not loop over the count (that would not end in the test's time).
    sheet.load(makeStatisticsAtlas(), makeSheetDescription({{"one", 0, 0, 4, 4}}, 2147483647), 1.0f);
    EXPECT_EQ(sheet.getNumEntries(), 1);

    sheet.load(makeStatisticsAtlas(), makeSheetDescription({}, -5), 1.0f);
    EXPECT_EQ(sheet.getNumEntries(), 0);

    // Counts that are no int: the conversion itself was undefined.
    const juce::String oneEntry = makeSheetDescription({{"one", 0, 0, 4, 4}});
    for (const char* count : {"3.1e9", "-3.1e9", "inf", "nan", "1e999", "99999999999999999999"})
    {
        // makeSheetDescription takes the count as an int, so the valid text is parsed back and its
        // count overwritten with the string under test.
        SxPropertySet description;
        description.restoreFromXml(*juce::parseXML(oneEntry));
        description.setString("count", count);
        sheet.load(makeStatisticsAtlas(), description.createXml()->toString(), 1.0f);
        EXPECT_EQ(sheet.getNumEntries(), 0) << count;
    }
    // The same text with its own count loads again, which shows that the count alone caused the
    // refusals and that the sheet is still usable.
    sheet.load(makeStatisticsAtlas(), oneEntry, 1.0f);
    EXPECT_EQ(sheet.getNumEntries(), 1);
}

TEST(SpriteSheet, ReloadingReplacesEverything)
{
    SpriteSheet sheet;
    sheet.load(makeStatisticsAtlas(), makeSheetDescription({{"a", 0, 0, 4, 4}, {"b", 4, 0, 4, 4}, {"c", 8, 0, 4, 4}}),
               1.0f);
    sheet.load(makeStatisticsAtlas(), makeSheetDescription({{"d", 0, 0, 16, 16}}), 1.0f);
    ASSERT_EQ(sheet.getNumEntries(), 1);
    EXPECT_EQ(sheet.getEntry(0)->name, "d");
    // Numbering restarts at 0; leftover geometry from the first load would have put this entry at
    // 18.
    EXPECT_EQ(sheet.getEntry(0)->firstIndex, 0);
    EXPECT_EQ(sheet.vertices.size(), 4u);
    EXPECT_EQ(sheet.indices.size(), 6u);
    EXPECT_EQ(sheet.getEntry(0)->meanColour, red);

    // The same atlas again: its statistics are read in A, R, G, B order, not the converted one.
    sheet.load(sheet.atlas, makeSheetDescription({{"again", 0, 0, 16, 16}}), 1.0f);
    // Reading the converted bytes 255, 0, 0, 255 as A, R, G, B would report opaque blue here.
    // Passing the sheet's own atlas also means that load must not release it as the old one before
    // using it.
    EXPECT_EQ(sheet.getEntry(0)->meanColour, red);
    EXPECT_EQ(sheet.atlas->data[0], 255);
    EXPECT_EQ(sheet.atlas->data[3], 255);
}

TEST(SpriteSheet, AtlasOwnership)
{
    // Owned: released with the sheet.
    SxImageRgbaBytes* owned = makeStatisticsAtlas();
    // A second reference lets the test read the count after the sheet has gone.
    owned->retain();
    {
        SpriteSheet sheet;
        sheet.load(owned, makeSheetDescription({{"red", 0, 0, 16, 16}}), 1.0f);
        // Still 2: the sheet takes over the creator's reference and adds none.
        EXPECT_EQ(owned->getReferenceCount(), 2);
    }
    EXPECT_EQ(owned->getReferenceCount(), 1);
    owned->release();

    // Not owned: handed back in A, R, G, B order.
    std::unique_ptr<SxImageRgbaBytes, AtlasRelease> borrowed(makeStatisticsAtlas());
    // An untouched copy to compare with, as loading converts the borrowed pixels in place.
    std::unique_ptr<SxImageRgbaBytes, AtlasRelease> original(borrowed->clone());
    {
        SpriteSheet sheet;
        sheet.setOwnsAtlas(false);
        sheet.load(borrowed.get(), makeSheetDescription({{"red", 0, 0, 16, 16}}), 1.0f);
        // Differs while the sheet is alive, because the pixels are converted. The sheet turns them
        // back at the end of its scope, so a borrowed atlas has to outlive it.
        EXPECT_FALSE(borrowed->equals(*original));
    }
    EXPECT_TRUE(borrowed->equals(*original));
}

TEST(SpriteSheet, AppendedEntriesAndAnAtlasSetAsItIs)
{
    std::unique_ptr<SxImageRgbaBytes, AtlasRelease> atlas(makeStatisticsAtlas());
    std::unique_ptr<SxImageRgbaBytes, AtlasRelease> original(atlas->clone());
    {
        SpriteSheet sheet;
        sheet.appendEntry("Brush", SxRect(0, 0, 63, 31));
        sheet.setAtlas(atlas.get());
        sheet.setOwnsAtlas(false);
        sheet.setConvertAtlas(false);
        ASSERT_EQ(sheet.getNumEntries(), 1);
        const SpriteSheetEntry& e = *sheet.getEntry(0);
        EXPECT_EQ(e.name, "Brush");
        // An appended entry is given without reading pixels, so its mean colour stays 0.
        EXPECT_EQ(e.meanColour, 0u);
        EXPECT_EQ(e.firstIndex, 0);
        float uv[8];
        ASSERT_TRUE(sheet.getEntryTexCoords(0, uv));
        // The entry was appended before the sheet had an atlas, so the divisors 64 and 32 have to
        // come from the atlas set afterwards.
        EXPECT_FLOAT_EQ(uv[4], 63 / 64.0f);
        EXPECT_FLOAT_EQ(uv[5], 31 / 32.0f);
        EXPECT_TRUE(atlas->equals(*original));
    }
    EXPECT_TRUE(atlas->equals(*original)); // neither freed nor converted
    EXPECT_EQ(atlas->getReferenceCount(), 1);
}

TEST(SpriteSheet, ExtractsAnEntryImage)
{
    SpriteSheet sheet;
    // Keeps A, R, G, B order, so the extracted pixels can be compared with packed colours
    // directly.
    sheet.setConvertAtlas(false);
    // Covers columns 14 to 17, across the border at x = 16: image columns 0 and 1 are red, 2 and 3
    // tinted.
    sheet.load(makeStatisticsAtlas(), makeSheetDescription({{"tinted", 14, 0, 4, 2}}), 1.0f);
    // The image is a new one that belongs to the caller and has to be released.
    std::unique_ptr<SxImageRgbaBytes, AtlasRelease> image(sheet.extractEntryImage(0));
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->width, 4);
    ASSERT_EQ(image->height, 2);
    EXPECT_EQ(image->getPixel(1, 1).toPacked(), red);
    EXPECT_EQ(image->getPixel(2, 0).toPacked(), sxPackColour(128, 10, 200, 30));
}

TEST(Sprite, SettersScaleAndSheetIndex)
{
    SpriteSheet sheet;
    sheet.load(makeStatisticsAtlas(), makeSheetDescription({{"red", 0, 0, 16, 16}, {"tinted", 16, 0, 16, 8}}), 1.0f);

    Sprite sprite;
    EXPECT_EQ(sprite.colour, 255u); // opaque black
    EXPECT_EQ(sprite.opacity, 1.0f);
    EXPECT_EQ(sprite.sheetIndex, 0);
    sprite.setSize(10, 20);
    sprite.setTranslation(5, 7);
    sprite.setQuadOrigin(1, 2);
    sprite.setRotationCentre(3, 4);
    // Scales the size and translation but leaves the quad origin and rotation centre as they were
    // set.
    sprite.scale(2.0f);
    EXPECT_EQ(sprite.size.x, 20.0f);
    EXPECT_EQ(sprite.size.y, 40.0f);
    EXPECT_EQ(sprite.translation.x, 10.0f);
    EXPECT_EQ(sprite.translation.y, 14.0f);
    EXPECT_EQ(sprite.quadOrigin.y, 2.0f);
    EXPECT_EQ(sprite.rotationCentre.x, 3.0f);

    EXPECT_TRUE(sprite.setSheetIndex(sheet, 1));
    float uv[8];
    sheet.getEntryTexCoords(1, uv);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(sprite.texCoords[i], uv[i]);

    sprite.setOptions(0.25f, 0.5f, 0.75f);
    sprite.setTextureStrength(0.3f);
    EXPECT_EQ(sprite.getTextureStrength(), 0.3f);
    EXPECT_EQ(sprite.options[2], 0.75f);
    sprite.setPivotOffset(1, -1);
    // The pivot is half the scaled size plus the offset: 20 / 2 + 1 = 11 and 40 / 2 - 1 = 19.
    EXPECT_EQ(sprite.getPivot().x, 11.0f);
    EXPECT_EQ(sprite.getPivot().y, 19.0f);
    sprite.setName("stroke");
    // Passes the sprite its own string, which has to survive being both source and destination.
    sprite.setName(sprite.name);
    EXPECT_EQ(sprite.name, "stroke");
}
