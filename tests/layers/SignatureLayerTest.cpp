// The signature layer: its defaults and stored keys, the typed and painted masks, the stroke render
// (deterministic for a seed, only where the signature is), the placement tool that moves it, its
// panel, and a signature written in charcoal on a chalk drawing of a photo.
#include "LayerTestSupport.h"

#include "layers/CanvasEffectV2.h"
#include "layers/ChalkEffect.h"
#include "layers/SignatureLayer.h"
#include "layers/StudioBaseEffect.h"

#include "foundation/SxContentBundle.h"
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxSystemRandom.h"
#include "tests/canvas/CanvasTestSupport.h"
#include "tests/foundation/TestAppDelegate.h"
#include "tests/layers/EffectTestProgram.h"
#include "tests/layers/MediaTestSupport.h"
#include "tests/strokes/StrokesTestSupport.h"
#include "tests/support/GoldenImages.h"
#include "tests/support/SnapshotFiles.h"
#include "widgets/SxChooserSliders.h"
#include "widgets/SxColorPicker.h"
#include "widgets/SxComboBox.h"
#include "widgets/SxSettingsGate.h"
#include "widgets/SxTabControllers.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>

namespace
{
/** The item ID of a flowing script face when one is installed, else 0 (the default font). */
int scriptFontId()
{
    const juce::Array<juce::Font>& fonts = SignatureLayer::fontList();
    // The outer loop runs over the names, so a face earlier in this list wins wherever it stands
    // among the installed fonts. Item IDs count from 1, which is why the face at index 4 gives 5
    // and 0 stays free for the default font.
    for (const char* name : {"Z003", "URW Chancery L", "DejaVu Serif"})
        for (int i = 0; i < fonts.size(); ++i)
            if (fonts.getReference(i).getTypefaceName() == name)
                return i + 1;
    return 0;
}

/** A hand-drawn signature as the paint editor records it (700 x 250 pad coordinates). */
PointListVector drawnSignature()
{
    // Both strokes stay inside the 700 x 250 reference size. The loops drift from x = 60 to 530
    // with a swing of 38 either way, so x lies within 22..568, and y keeps within 95 of its middle
    // at 130.
    PointListVector strokes;
    PointList loops(700.0f, 250.0f);
    for (int i = 0; i <= 900; ++i)
    {
        const float t = float(i) / 900.0f;
        const float x = 60.0f + 470.0f * t + 38.0f * std::sin(t * 31.4f);
        const float y = 130.0f - 70.0f * std::sin(t * 18.8f) * (1.0f - 0.5f * t) + 25.0f * std::cos(t * 31.4f);
        loops.add({x, y});
    }
    strokes.push_back(loops);
    // The underline is a second stroke of 181 points from about (80, 205) to (620, 191). Tests
    // count on there being exactly two strokes: the saved count reads "2" and the editor's pad
    // holds two.
    PointList underline(700.0f, 250.0f);
    for (int i = 0; i <= 180; ++i)
        underline.add({80.0f + 3.0f * float(i), 205.0f - 0.08f * float(i) + 3.0f * std::sin(float(i) * 0.07f)});
    strokes.push_back(underline);
    return strokes;
}

/** A signature with fixed values, placed at the centre of a w x h picture at size pw x ph. */
std::unique_ptr<SignatureLayer> makeSignature(int w, int h, float pw, float ph)
{
    // The constructor draws several settings at random, so each one a render test depends on is
    // overwritten here. overlayStrength and the texture name are not among them and keep what the
    // constructor gave them.
    auto layer = std::make_unique<SignatureLayer>();
    layer->sigColor = sxPackColour(255, 40, 30, 25);
    layer->sigColorStrength = 0.95f;
    layer->brushSize = 0.2f;
    layer->brushThickness = 0.5f;
    layer->sizeJitter = 0.4f;
    layer->seed = 42.0f;
    layer->textureSize = 0;
    layer->alignmentMode = 1;
    // The chosen face depends on what the machine has installed. Tests that measure the letters'
    // positions set fontIndex to 0 themselves.
    layer->fontIndex = scriptFontId();
    layer->text = "Tamsor";
    layer->placement = SxPlacement(float(w) / 2.0f, float(h) / 2.0f, pw, ph);
    return layer;
}

// Counts the pixels whose packed colour, alpha included, differs. The loops take their limits from
// a, so b must be at least as large. The bounds are only ever extended, never reset, so callers
// pass a fresh SxRect. They hold inclusive pixel positions: right is the last differing column,
// not one past it.
int countDifferences(const SxImageRgbaBytes& a, const SxImageRgbaBytes& b, SxRect* bounds = nullptr)
{
    int n = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (a.getPixel(x, y).toPacked() != b.getPixel(x, y).toPacked())
            {
                ++n;
                if (bounds != nullptr)
                    bounds->extendToInclude(float(x), float(y));
            }
    return n;
}

/** Columns of the mask holding any value; -1 for an empty mask. */
std::pair<int, int> inkedColumns(const SxImageAlphaByte& mask)
{
    // The scan goes column by column, so the first hit sets the left end and each later inked
    // column moves the right end. The break leaves only the inner loop, because one inked pixel
    // settles a column.
    int first = -1, last = -1;
    for (int x = 0; x < mask.width; ++x)
        for (int y = 0; y < mask.height; ++y)
            if (mask.data[size_t(y) * size_t(mask.width) + size_t(x)] != 0)
            {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return {first, last};
}

} // namespace

//==================================================================================================
// Defaults and keys

TEST(SignatureLayer, ANewLayerHasItsDefaults)
{
    // The constructor draws part of its settings at random, so one layer proves little about their
    // ranges. Five layers give each range several chances to be broken.
    for (int round = 0; round < 5; ++round)
    {
        SignatureLayer layer;
        EXPECT_EQ(layer.getClassName(), "SignatureLayer");
        EXPECT_EQ(layer.getTypeName(), "Signature");
        EXPECT_EQ(layer.getTabCount(), 1);
        EXPECT_TRUE(layer.showsPanelScrollBar());
        EXPECT_EQ(layer.text, "Signature");
        EXPECT_EQ(layer.sigStyle, 0);
        EXPECT_EQ(layer.sigColor, sxPackColour(255, 255, 255, 255));
        EXPECT_EQ(layer.overlayTextureFileName, "Artistic_01");
        EXPECT_FALSE(layer.renderPending);
        // Without a picture there is no size to fit to. The 700 x 250 placement comes with
        // sourceImageChanged or with a load.
        EXPECT_FLOAT_EQ(layer.placement.width, 1.0f);
        EXPECT_TRUE(layer.strokes.empty());
        const int fonts = SignatureLayer::fontList().size();
        EXPECT_GE(layer.fontIndex, 0);
        // fontIndex is an item ID, one more than the index in the list. With 10 fonts the IDs run
        // from 1 to 10 and the highest one drawn is 8. The max keeps the limit at 0 when fewer
        // than two fonts are installed.
        EXPECT_LE(layer.fontIndex, std::max(0, fonts - 2)) << "never one of the last two fonts";
        struct Range
        {
            const char* name;
            float value, low, high;
        };
        const Range ranges[] = {{"alignmentMode", float(layer.alignmentMode), 0.0f, 2.0f},
                                {"textureSize", float(layer.textureSize), 0.0f, 1.0f},
                                {"brushSize", layer.brushSize, 0.125f, 0.375f},
                                {"brushThickness", layer.brushThickness, 0.25f, 0.75f},
                                {"overlayStrength", layer.overlayStrength, 0.25f, 1.0f},
                                {"seed", layer.seed, 0.0f, 100.0f},
                                {"sizeJitter", layer.sizeJitter, 0.25f, 0.6f},
                                {"sigColorStrength", layer.sigColorStrength, 0.75f, 1.0f}};
        for (const Range& r : ranges)
        {
            EXPECT_GE(r.value, r.low) << r.name;
            EXPECT_LE(r.value, r.high) << r.name;
        }
    }
    // The chooser is made with the first panel (a layer alone needs no display).
    const SxComboBox& chooser = SignatureLayer::obtainFontComboBox();
    // obtainFontComboBox has to come first, since it makes the chooser; fontComboBox then hands
    // back that same object.
    EXPECT_EQ(&chooser, SignatureLayer::fontComboBox());
    EXPECT_EQ(chooser.getName(), "SignatureLayerTextFontComboBox");
    EXPECT_EQ(chooser.getNumItems(), SignatureLayer::fontList().size());
    EXPECT_GT(SignatureLayer::fontList().size(), 0) << "fontconfig lists the installed faces";
}

// Saves and loads once for each style, so the list of strokes is tested both empty and filled. The
// keys are compared as text first, because stored files depend on their exact spelling, even where
// it differs from the member's name.
TEST(SignatureLayer, SavesItsKeysAndLoadsThemBack)
{
    ImageRef picture(new SxImageRgbaBytes(1200, 900));
    FakeOwner owner;
    owner.source = picture.get();
    for (int style : {0, 1})
    {
        SignatureLayer layer;
        // Both layers get the same owner, so the placement is written and read against the same
        // 1200 x 900 picture and returns to the same pixel position.
        layer.layerCallback = &owner;
        layer.sigStyle = style;
        layer.textureSize = 1;
        layer.alignmentMode = 2;
        layer.text = "J. Doe\n2026";
        layer.fontIndex = 3;
        layer.textSpacingMode = 1;
        // The fractions used here, such as 0.25 and 0.875, are exact in binary, so their text form
        // can be compared literally and they come back without rounding.
        layer.brushSize = 0.25f;
        layer.brushThickness = 0.5f;
        layer.overlayStrength = 0.75f;
        layer.overlayTextureFileName = "Artistic_03";
        layer.sigColor = sxPackColour(200, 10, 20, 30);
        layer.sigColorStrength = 0.875f;
        layer.placement = SxPlacement(1000.0f, 800.0f, 350.0f, 125.0f);
        layer.placement.orientation = 0.25;
        layer.strokes = style == 1 ? drawnSignature() : PointListVector();
        SxPropertySet set;
        // The empty options stand for saving to a file. An undo snapshot sets nestedSets and
        // stores more, as the undo test below shows.
        layer.saveToPropertySet(set, {});

        const std::pair<const char*, const char*> keys[] = {{"sigStyle", style == 1 ? "1" : "0"},
                                                            {"textureSize", "1"},
                                                            {"alignmentMode", "2"},
                                                            {"text", "J. Doe\n2026"},
                                                            {"currentSelectedFont", "3"},
                                                            {"textSpacingMode", "1"},
                                                            {"mBrushSize", "0.25"},
                                                            {"brushThickness", "0.5"},
                                                            {"overlayStrength", "0.75"},
                                                            {"overlayTextureFileName", "Artistic_03"},
                                                            {"sigColor.red", "10"},
                                                            {"sigColor.green", "20"},
                                                            {"sigColor.blue", "30"},
                                                            {"sigColor.alpha", "200"},
                                                            {"sigColorStrength", "0.875"},
                                                            {"numOfDrawLists", style == 1 ? "2" : "0"}};
        // The fallback "<missing>" keeps an absent key apart from one stored with an empty value.
        for (auto [key, value] : keys)
            EXPECT_EQ(set.getValue(key, "<missing>"), juce::String(value)) << key;
        EXPECT_TRUE(set.containsKey("edgePlacement"));
        // Each stroke's key is "signatureDrawList:" with as many leading characters dropped as the
        // stroke's index. Stroke 0 has the whole name, stroke 1 starts at "ignature" and a third
        // would start at "gnature". With two strokes only the first two keys may exist.
        EXPECT_EQ(set.containsKey("signatureDrawList:"), style == 1);
        EXPECT_EQ(set.containsKey("ignatureDrawList:"), style == 1);
        EXPECT_FALSE(set.containsKey("gnatureDrawList:"));

        SignatureLayer loaded;
        loaded.layerCallback = &owner;
        // A new layer draws its own seed and jitter. They are noted before the load, to show
        // afterwards that loading a file leaves them alone.
        const float seed = loaded.seed, jitter = loaded.sizeJitter;
        loaded.loadFromPropertySet(set, {});
        EXPECT_EQ(loaded.sigStyle, style);
        EXPECT_EQ(loaded.textureSize, 1);
        EXPECT_EQ(loaded.alignmentMode, 2);
        EXPECT_EQ(loaded.text, "J. Doe\n2026");
        EXPECT_EQ(loaded.fontIndex, 3);
        EXPECT_EQ(loaded.textSpacingMode, 1);
        EXPECT_FLOAT_EQ(loaded.brushSize, 0.25f);
        EXPECT_FLOAT_EQ(loaded.brushThickness, 0.5f);
        EXPECT_FLOAT_EQ(loaded.overlayStrength, 0.75f);
        EXPECT_EQ(loaded.overlayTextureFileName, "Artistic_03");
        EXPECT_EQ(loaded.sigColor, sxPackColour(200, 10, 20, 30));
        EXPECT_FLOAT_EQ(loaded.sigColorStrength, 0.875f);
        EXPECT_NEAR(loaded.placement.centreX, 1000.0f, 0.01f);
        EXPECT_NEAR(loaded.placement.centreY, 800.0f, 0.01f);
        EXPECT_NEAR(loaded.placement.width, 350.0f, 0.01f);
        EXPECT_NEAR(loaded.placement.orientation, 0.25, 1e-5);
        EXPECT_EQ(loaded.seed, seed) << "not stored";
        EXPECT_EQ(loaded.sizeJitter, jitter) << "not stored";
        // This has to be an ASSERT, as the loop indexes both lists. Point 5 exists in either
        // stroke, since they hold 901 and 181 points.
        ASSERT_EQ(loaded.strokes.size(), layer.strokes.size());
        for (size_t i = 0; i < layer.strokes.size(); ++i)
        {
            ASSERT_EQ(loaded.strokes[i].size(), layer.strokes[i].size());
            EXPECT_FLOAT_EQ(loaded.strokes[i].refWidth, 700.0f);
            EXPECT_FLOAT_EQ(loaded.strokes[i][5].x, layer.strokes[i][5].x);
            EXPECT_FLOAT_EQ(loaded.strokes[i][5].y, layer.strokes[i][5].y);
        }
    }
}

TEST(SignatureLayer, MissingKeysAndOldTextureNames)
{
    ImageRef picture(new SxImageRgbaBytes(1600, 400));
    FakeOwner owner;
    owner.source = picture.get();
    SignatureLayer layer;
    layer.layerCallback = &owner;
    // The placement starts from odd values so that the picture's centre can only come from the
    // load. For 1600 x 400 that is (800, 200).
    layer.placement = SxPlacement(5.0f, 5.0f, 10.0f, 10.0f);
    SxPropertySet empty;
    layer.loadFromPropertySet(empty, {});
    EXPECT_FLOAT_EQ(layer.placement.centreX, 800.0f) << "the picture's centre at 700 x 250";
    EXPECT_FLOAT_EQ(layer.placement.centreY, 200.0f);
    EXPECT_FLOAT_EQ(layer.placement.width, 700.0f);
    EXPECT_FLOAT_EQ(layer.placement.height, 250.0f);
    // A missing colour key does not leave the constructor's opaque white in place; every channel
    // reads as 0, giving transparent black.
    EXPECT_EQ(layer.sigColor, 0u) << "all four colour bytes 0";
    EXPECT_TRUE(layer.text.isEmpty());
    EXPECT_TRUE(layer.strokes.empty());

    // Only a trailing .png or .jpg is dropped, whatever its case. Another extension such as .tif
    // stays part of the name, and a name that is nothing but the extension becomes empty.
    const std::pair<const char*, const char*> names[] = {
        {"Artistic_02.png", "Artistic_02"},     {"Artistic_02.JPG", "Artistic_02"}, {"Artistic_02.PnG", "Artistic_02"},
        {"Artistic_02.tif", "Artistic_02.tif"}, {"Artistic_02", "Artistic_02"},     {".png", ""}};
    for (auto [stored, loaded] : names)
    {
        SxPropertySet set;
        set.setString("overlayTextureFileName", stored);
        layer.loadFromPropertySet(set, {});
        EXPECT_EQ(layer.overlayTextureFileName, juce::String(loaded)) << stored;
    }
}

TEST(SignatureLayer, AFontIdOutsideTheChooserGivesTheDefaultFont)
{
    const auto& fonts = SignatureLayer::fontList();
    const juce::String plain = juce::Font().getTypefaceName();
    // The IDs next to the valid range catch off-by-one errors. The two extremes catch arithmetic
    // done before the range check: INT_MIN - 1 overflows an int.
    for (const int id : {INT_MIN, -1, 0, fonts.size() + 1, INT_MAX})
    {
        const juce::Font font = SignatureLayer::fontForId(id, 12.0f);
        EXPECT_EQ(font.getTypefaceName(), plain) << id;
        EXPECT_FLOAT_EQ(font.getHeight(), 12.0f) << id;
    }
    if (!fonts.isEmpty())
    {
        EXPECT_EQ(SignatureLayer::fontForId(1, 12.0f).getTypefaceName(), fonts[0].getTypefaceName());
    }

    // A stored index beyond the chooser's ids loads as its nearest id.
    SignatureLayer layer;
    SxPropertySet set;
    // Loading clamps where fontForId falls back: a huge stored ID becomes the last font, not the
    // default one. Only the low side ends at 0 in both.
    set.setInt("currentSelectedFont", INT_MIN);
    layer.loadFromPropertySet(set, {});
    EXPECT_EQ(layer.fontIndex, 0);
    set.setInt("currentSelectedFont", INT_MAX);
    layer.loadFromPropertySet(set, {});
    EXPECT_EQ(layer.fontIndex, fonts.size());
}

// The key text "signatureDrawList:" has 18 characters, so dropping one per stroke gives keys for
// strokes 0 to 17. Stroke 17 is left with ":", and stroke 18 would get the empty key, so later
// strokes need names of another form.
TEST(SignatureLayer, MoreThanEighteenStrokesKeepDistinctKeys)
{
    SignatureLayer layer;
    for (int i = 0; i < 25; ++i)
    {
        PointList stroke(700.0f, 250.0f);
        // Each stroke carries its own index as x. Two strokes sharing a key, or loaded out of
        // order, would show up as a wrong x below.
        stroke.add({float(i), 1.0f});
        stroke.add({float(i), 2.0f});
        layer.strokes.push_back(stroke);
    }
    SxPropertySet set;
    layer.saveToPropertySet(set, {});
    EXPECT_TRUE(set.containsKey(":")) << "stroke 17";
    EXPECT_FALSE(set.containsKey("")) << "no stroke lands on the empty key";
    SignatureLayer loaded;
    loaded.loadFromPropertySet(set, {});
    ASSERT_EQ(loaded.strokes.size(), 25u);
    for (int i = 0; i < 25; ++i)
        EXPECT_FLOAT_EQ(loaded.strokes[size_t(i)][0].x, float(i)) << i;
    // A damaged count loads the strokes that are there and invents none.
    set.setInt("numOfDrawLists", 2000000000);
    // The same layer loads a second time, so 25 also shows that a load replaces the strokes it
    // held; appending would give 50. With a count of two thousand million the load must stop at
    // the missing keys and not reserve or loop by the count.
    loaded.loadFromPropertySet(set, {});
    EXPECT_EQ(loaded.strokes.size(), 25u);
}

TEST(SignatureLayer, ANewPictureResetsTheDrawingImageAndThePlacement)
{
    ImageRef picture(new SxImageRgbaBytes(900, 600));
    SignatureLayer layer;
    layer.sourceImageChanged(picture.get(), 0);
    ASSERT_NE(layer.drawnImage, nullptr);
    // The drawing image has twice the 700 x 250 pad size in each direction.
    EXPECT_EQ(layer.drawnImage->width, 1400);
    EXPECT_EQ(layer.drawnImage->height, 500);
    // One byte from the middle of the data stands for the rest: 255 is the blank pad, and strokes
    // darken it.
    EXPECT_EQ(layer.drawnImage->data[12345], 255);
    EXPECT_FLOAT_EQ(layer.placement.centreX, 450.0f);
    EXPECT_FLOAT_EQ(layer.placement.width, 700.0f);

    // Swapping to a half-size picture and back carries the placement along.
    ImageRef half(new SxImageRgbaBytes(450, 300));
    // The widths are 900 and 450, so the placement is scaled by 0.5: centre 450 becomes 225 and
    // width 700 becomes 350. Both calls take the pictures in the same order; the method decides
    // the direction.
    layer.sourceImagesSwapped(picture.get(), half.get());
    EXPECT_FLOAT_EQ(layer.placement.centreX, 225.0f);
    EXPECT_FLOAT_EQ(layer.placement.width, 350.0f);
    layer.sourceImagesRestored(picture.get(), half.get());
    EXPECT_FLOAT_EQ(layer.placement.centreX, 450.0f);
    EXPECT_FLOAT_EQ(layer.placement.height, 250.0f);
}

//==================================================================================================
// Masks

TEST(SignatureLayer, TypedTextFillsTheMaskFromTheTopAlignedAsAsked)
{
    auto layer = makeSignature(100, 100, 700, 250);
    // The default font replaces the script face because slanted letters with long swashes would
    // blur the left and right edges measured below.
    layer->fontIndex = 0;
    layer->text = "Ab";
    std::pair<int, int> columns[3];
    for (int mode = 0; mode < 3; ++mode)
    {
        layer->alignmentMode = mode;
        SxOwned<SxImageAlphaByte> mask(layer->buildSignatureMask(700, 250));
        ASSERT_EQ(mask->width, 700);
        // The rows are scanned from the top, so the first value found marks the highest inked row.
        int highest = 0, firstRow = -1;
        for (int y = 0; y < 250; ++y)
            for (int x = 0; x < 700; ++x)
            {
                const int v = mask->data[size_t(y) * 700 + size_t(x)];
                highest = std::max(highest, v);
                if (v != 0 && firstRow < 0)
                    firstRow = y;
            }
        // Typed text peaks at 170 and not at 255, unlike painted strokes, which reach at least
        // 250. The veil's strongest alpha in the placement tool test is derived from this value.
        EXPECT_EQ(highest, 170) << "full coverage of the typed text";
        // The block starts at the top of its line box: the ink of capitals begins below the ascent.
        EXPECT_GT(firstRow, 0);
        EXPECT_LT(firstRow, 50) << "the text block starts at the top";
        columns[mode] = inkedColumns(*mask);
        EXPECT_GT(columns[mode].second - columns[mode].first, 200) << "fitted as large as the height allows";
    }
    // Mode 0 aligns left, 1 centres and 2 aligns right. The centred case compares the middle of
    // the inked columns with 350, half the mask's width, and allows 12 for the differing side
    // bearings of the letters.
    EXPECT_LE(columns[0].first, 10) << "left";
    EXPECT_GE(columns[2].second, 680) << "right";
    EXPECT_NEAR((columns[1].first + columns[1].second) / 2, 350, 12) << "centred";

    // Two lines: double spacing spreads them further.
    layer->text = "Ab\nAb";
    layer->textSpacingMode = 0;
    SxOwned<SxImageAlphaByte> single(layer->buildSignatureMask(300, 400));
    layer->textSpacingMode = 1;
    SxOwned<SxImageAlphaByte> twice(layer->buildSignatureMask(300, 400));
    const auto lastInkedRow = [](const SxImageAlphaByte& m)
    {
        for (int y = m.height - 1; y >= 0; --y)
            for (int x = 0; x < m.width; ++x)
                if (m.data[size_t(y) * size_t(m.width) + size_t(x)] != 0)
                    return y;
        return -1;
    };
    EXPECT_GT(lastInkedRow(*single), 0);
    // Only a difference is asked for, not a lower row. The text is fitted to the mask in both
    // cases, so wider spacing can also lead to smaller letters, and the last row may move either
    // way.
    EXPECT_NE(lastInkedRow(*single), lastInkedRow(*twice));

    // A lone space is tested beside the empty text because it does hold a character to lay out,
    // yet must leave no ink.
    for (const char* nothing : {"", " "})
    {
        layer->text = nothing;
        SxOwned<SxImageAlphaByte> blank(layer->buildSignatureMask(200, 80));
        EXPECT_EQ(inkedColumns(*blank).first, -1) << "'" << nothing << "'";
    }
}

TEST(SignatureLayer, TextFittingStepsDownAndGivesUpBelowTheMinimum)
{
    const juce::Font font(14.0f);
    juce::GlyphArrangement fitted;
    fitSignatureText(fitted, font, "Signature", 3550.0f, 7.0f, 400, 100, juce::Justification::left, 0.65f);
    ASSERT_GT(fitted.getNumGlyphs(), 0);
    const auto box = fitted.getBoundingBox(0, -1, false);
    // The text may fill 95 % of the box, so the limits are 380 and 95. The width must also exceed
    // 342: one 5 % step below 380 would still give about 361, so anything under 342 means the
    // fitting stepped down further than it had to.
    EXPECT_LT(box.getWidth(), 0.95f * 400.0f);
    EXPECT_LT(box.getHeight(), 0.95f * 100.0f);
    EXPECT_GT(box.getWidth(), 0.95f * 400.0f * 0.9f) << "the largest height that fits, within one 5 % step";

    juce::GlyphArrangement none;
    // In a 20 x 4 box the limits are 19 and 3.8. Letters 8 high can never meet them, so the search
    // ends at its minimum without a result, and the arrangement has to stay empty instead of
    // keeping the last attempt.
    fitSignatureText(none, font, "A very long signature that cannot fit", 3550.0f, 7.0f, 20, 4,
                     juce::Justification::left, 0.65f);
    EXPECT_EQ(none.getNumGlyphs(), 0) << "nothing fits at 8: nothing is laid out";

    // Lines break at line breaks and where a word reaches past the line width.
    juce::GlyphArrangement lines;
    layOutSignatureText(lines, font, "one two three", 0.0f, 0.0f, 60.0f, juce::Justification::left, 1.0f);
    // Spaces count as glyphs: 3 + 1 + 3 + 1 + 5 = 13. That puts "one" at 0 to 2, "two" at 4 to 6
    // and the first letter of "three" at 8, which the next checks use.
    ASSERT_EQ(lines.getNumGlyphs(), 13);
    EXPECT_FLOAT_EQ(lines.getGlyph(0).getBaselineY(), lines.getGlyph(2).getBaselineY());
    EXPECT_GT(lines.getGlyph(8).getBaselineY(), lines.getGlyph(0).getBaselineY()) << "'three' starts a new line";
    EXPECT_NEAR(lines.getGlyph(8).getLeft(), 0.0f, 0.01f);
}

TEST(SignatureLayer, ANewSignatureDrawsOnlyAFaceThatShowsItsText)
{
    // Symbol faces as the framework finds them on a desktop with ImageMagick's fonts (the Type 1
    // files come first in its list): drawn for a new signature, they left it blank, drawing each
    // letter as their empty missing-glyph sign.
    const juce::File symbolFolder("/usr/share/fonts/X11/Type1");
    juce::Array<juce::Font> symbols;
    for (const char* file : {"D050000L.pfb", "StandardSymbolsPS.pfb"})
    {
        juce::MemoryBlock data;
        // GTEST_SKIP returns from the test, so a machine without these font files reports a skip
        // and not a failure.
        if (!symbolFolder.getChildFile(file).loadFileAsData(data))
            GTEST_SKIP() << "no " << file << " in " << symbolFolder.getFullPathName()
                         << ": scripts/install-deps.sh installs fonts-urw-base35";
        // The typeface is made from the file's bytes, so the test gets exactly these faces,
        // independent of what the font list finds.
        symbols.add(juce::Font(juce::Typeface::createSystemTypefaceFor(data.getData(), data.getSize())));
    }
    const juce::String text = "Signature";
    for (const juce::Font& symbol : symbols)
        EXPECT_FALSE(fontShowsText(symbol, text)) << symbol.getTypefaceName();
    // Even a symbol face passes for text that is only white space, so a blank text does not rule
    // out every font.
    EXPECT_TRUE(fontShowsText(symbols[0], " \n")) << "white space needs no glyph";

    // The installed DejaVu faces with two symbol faces before each: most of the list cannot show
    // the text.
    juce::Array<juce::Font> latin;
    for (const juce::Font& face : SignatureLayer::fontList())
        if (face.getTypefaceName().startsWith("DejaVu"))
            latin.add(face);
    ASSERT_GE(latin.size(), 2);
    juce::Array<juce::Font> fonts;
    // The last two IDs are never drawn, so this is the list's final size less 2. With three DejaVu
    // faces the list has 9 entries and the limit is 7: the faces sit at IDs 3, 6 and 9, and the
    // expected result is 0, 3, 6.
    const int lastDrawnId = latin.size() * 3 - 2;
    std::vector<int> expected{0}; // the default font, then every DejaVu face the draw reaches
    for (const juce::Font& face : latin)
    {
        fonts.addArray(symbols);
        fonts.add(face);
        if (fonts.size() <= lastDrawnId) // its id is fonts.size()
            expected.push_back(fonts.size());
    }
    const std::vector<int> ids = signatureFontIdsShowing(fonts, text);
    EXPECT_EQ(ids, expected);

    // Twenty draws: each face drawn writes the signature's letters in ink.
    for (int step = 0; step < 20; ++step)
    {
        // The fraction runs from 0 to 0.95 in even steps in place of a random number, so the draws
        // reach across the list of IDs and repeat on every run.
        const int id = pickSignatureFontId(ids, float(step) / 20.0f);
        // ID 0 has no entry in the list and must be taken apart before the index id - 1 is formed.
        const juce::Font font = (id == 0 ? juce::Font() : fonts[id - 1]).withHeight(14.0f);
        SCOPED_TRACE("id " + juce::String(id) + ", " + font.getTypefaceName().toStdString());
        juce::GlyphArrangement fitted;
        fitSignatureText(fitted, font, text, 3550.0f, 7.0f, 700, 250, juce::Justification::centred, 0.65f);
        // A software image can be drawn and read back pixel by pixel without a display.
        juce::Image picture(juce::Image::ARGB, 700, 250, true, juce::SoftwareImageType());
        {
            juce::Graphics g(picture);
            g.setColour(juce::Colours::black);
            fitted.draw(g);
        }
        int ink = 0;
        for (int y = 0; y < picture.getHeight(); ++y)
            for (int x = 0; x < picture.getWidth(); ++x)
                ink += picture.getPixelAt(x, y).getAlpha() > 128 ? 1 : 0;
        // The box has 175000 pixels, so 2000 is a little over 1 %. Only pixels more than half
        // covered count, which keeps faint edges from adding up to a pass.
        EXPECT_GT(ink, 2000) << "the letters cover a few per cent of the box";
    }
    EXPECT_EQ(pickSignatureFontId({}, 0.5f), 0) << "no face shows it: the default font";
}

TEST(SignatureLayer, ANewLayersOwnFontWritesItsTextAmongSymbolFaces)
{
    // The tests' faces hold the URW symbol faces, as a desktop with ImageMagick's fonts does: a new
    // layer that drew one of them showed a blank signature.
    const juce::Array<juce::Font>& fonts = SignatureLayer::fontList();
    juce::StringArray symbolIds;
    for (int i = 0; i < fonts.size() - 1; ++i)
        if (fonts[i].getTypefaceName() == "D050000L" || fonts[i].getTypefaceName() == "Standard Symbols PS")
            symbolIds.add(juce::String(i + 1) + " " + fonts[i].getTypefaceName());
    // Without a symbol face in the list the test would pass without having tested anything, so
    // that is a failure here.
    ASSERT_FALSE(symbolIds.isEmpty()) << "no symbol face among the fonts a new layer can draw";

    // From a fixed point of the system sequence, so that every run makes the same layers: enough of
    // them that a draw over all faces lands on a symbol face many times over.
    const int64_t systemState = systemRandomState();
    // The system sequence is shared by the whole program. Its state is saved before and put back
    // after the loop, with no ASSERT in between that could return early and leave the fixed state
    // to later tests.
    restoreSystemRandomState(20261215);
    std::map<int, int> inkOfFont; // the ink of the first layer that drew each font
    for (int made = 0; made < 200; ++made)
    {
        SignatureLayer layer;
        // One mask per font is enough. Skipping the repeats spares up to 200 mask builds while the
        // constructor still advances the random sequence each time.
        if (inkOfFont.count(layer.fontIndex) != 0)
            continue;
        // The layer is used as constructed, with its default text "Signature", since the fault to
        // catch lies in the font it chose for that text.
        SxOwned<SxImageAlphaByte> mask(layer.buildSignatureMask(350, 125));
        inkOfFont[layer.fontIndex] =
            int(std::count_if(mask->data, mask->data + size_t(350 * 125), [](uint8_t v) { return v > 64; }));
    }
    restoreSystemRandomState(systemState);

    for (const auto& [id, ink] : inkOfFont)
        EXPECT_GT(ink, 1000) << "font id " << id << ", " << SignatureLayer::fontForId(id, 14.0f).getTypefaceName()
                             << ": the letters cover a few per cent of the mask (symbol faces: "
                             << symbolIds.joinIntoString(", ") << ")";
    // A constructor that settled on the default font each time would pass the ink check above, so
    // at least two different fonts must have come up.
    EXPECT_GT(inkOfFont.size(), 1u) << "new layers still draw among the faces";
}

TEST(SignatureLayer, PaintedStrokesStretchToTheMask)
{
    auto layer = makeSignature(100, 100, 700, 250);
    layer->sigStyle = 1;
    // The SxOwned temporary lives until the end of the full expression, so the mask is still there
    // while inkedColumns reads it.
    EXPECT_EQ(inkedColumns(*SxOwned<SxImageAlphaByte>(layer->buildSignatureMask(350, 125))).first, -1)
        << "no strokes, no ink";
    PointList line(700.0f, 250.0f);
    for (int x = 100; x <= 600; x += 2)
        line.add({float(x), 125.0f});
    layer->strokes = {line};
    // The mask is twice the stroke's reference size, so x from 100 to 600 lands on 200 to 1200 and
    // y = 125 on row 250. The tolerance of 16 leaves room for the round brush at both ends.
    SxOwned<SxImageAlphaByte> mask(layer->buildSignatureMask(1400, 500));
    const auto columns = inkedColumns(*mask);
    EXPECT_NEAR(columns.first, 200, 16);
    EXPECT_NEAR(columns.second, 1200, 16);
    EXPECT_GE(mask->data[250 * 1400 + 700], 250);
    EXPECT_EQ(mask->data[100 * 1400 + 700], 0);
    // The scaling has to work on a copy. Strokes scaled in place would grow again with each mask
    // built.
    EXPECT_EQ(layer->strokes[0][0].x, 100.0f) << "the layer's strokes stay as applied";
}

//==================================================================================================
// Render

TEST(SignatureLayer, StrokesAppearOnlyOverTheSignatureAndRepeatForASeed)
{
    ImageRef input = makePicture(400, 300);
    for (int style : {0, 1})
    {
        auto layer = makeSignature(400, 300, 200, 80);
        layer->sigStyle = style;
        // The strokes are set for both styles. In the typed run they must have no effect, since
        // sigStyle alone decides which mask is built.
        layer->strokes = drawnSignature();
        RenderContext context = media_test::contextAtScale(*input);
        // renderIfNeeded returns a plain pointer to an image the layer keeps and may draw into
        // again, so a result needed for a later comparison has to be cloned.
        ImageRef first(layer->renderIfNeeded(&context)->clone());
        EXPECT_TRUE(layer->lastRenderResult.wasOk()) << layer->lastRenderResult.getErrorMessage();
        EXPECT_GT(layer->lastSpriteCount, 20) << style;
        ASSERT_NE(layer->lastMask, nullptr);
        // At scale 1 the mask is as wide as the placement.
        EXPECT_EQ(layer->lastMask->width, 200);
        EXPECT_TRUE(layer->tensorField.is_empty()) << "freed after the render";

        SxRect changed;
        EXPECT_GT(countDifferences(*first, *input, &changed), 500) << style;
        // Strokes sit only over the placement (100..300 x 110..190), give or take a stroke.
        EXPECT_GE(changed.left, 100.0f - 30.0f);
        EXPECT_LE(changed.right, 300.0f + 30.0f);
        EXPECT_GE(changed.top, 110.0f - 30.0f);
        EXPECT_LE(changed.bottom, 190.0f + 30.0f);

        // Without the dirty mark the layer could hand back the picture it already has, and the
        // comparison would prove nothing about the seed.
        layer->setDirty(true);
        ImageRef again(layer->renderIfNeeded(&context)->clone());
        EXPECT_EQ(countDifferences(*first, *again), 0) << "one seed, one picture";

        layer->seed = 43.0f;
        layer->setDirty(true);
        ImageRef other(layer->renderIfNeeded(&context)->clone());
        EXPECT_GT(countDifferences(*first, *other), 0) << "another seed lays other strokes";

        // Moving the placement moves the strokes.
        layer->seed = 42.0f;
        // The seed is back at its first value, so only the position differs from the first render.
        // The placement now spans x = 0..200, and strokes that would overhang the picture's left
        // edge are cut there, which the tolerance of 25 helps to take up.
        layer->placement.centreX -= 100.0f;
        layer->setDirty(true);
        SxRect moved;
        countDifferences(*layer->renderIfNeeded(&context), *input, &moved);
        EXPECT_NEAR(moved.left, changed.left - 100.0f, 25.0f);
    }
}

// Undo must restore the strokes exactly, so the snapshot stores the seed and the size jitter as
// well. A file leaves both out, and a layer loaded from it keeps the values it drew itself.
TEST(SignatureLayer, AnUndoSnapshotBringsBackTheVeryStrokesShown)
{
    ImageRef input = makePicture(400, 300);
    FakeOwner owner;
    owner.source = input.get();
    // The settings a new layer draws at random, as the user adds it.
    SignatureLayer shown;
    shown.layerCallback = &owner;
    shown.text = "Newcomer";
    shown.placement = SxPlacement(150.0f, 160.0f, 200.0f, 80.0f);
    shown.sigColor = sxPackColour(255, 40, 30, 25);
    LayerPersistOptions undo;
    // This option is what makes the save an undo snapshot. The same options go to the load, so
    // both sides agree on what the set holds.
    undo.nestedSets = true;
    SxPropertySet snapshot;
    shown.saveToPropertySet(snapshot, undo);

    SignatureLayer restored;
    restored.layerCallback = &owner;
    restored.loadFromPropertySet(snapshot, undo);
    // The drawn values are compared exactly, without a tolerance: a value rounded on its way
    // through text could already shift a stroke.
    EXPECT_EQ(restored.seed, shown.seed);
    EXPECT_EQ(restored.sizeJitter, shown.sizeJitter);
    for (auto [value, expected] : {std::pair{restored.brushSize, shown.brushSize},
                                   {restored.brushThickness, shown.brushThickness},
                                   {restored.overlayStrength, shown.overlayStrength},
                                   {restored.sigColorStrength, shown.sigColorStrength}})
        EXPECT_EQ(value, expected) << "a drawn value reads back as it was";
    RenderContext context = media_test::contextAtScale(*input);
    ImageRef before(shown.renderIfNeeded(&context)->clone());
    ImageRef after(restored.renderIfNeeded(&context)->clone());
    // This check gives the next one its meaning, since two renders that drew nothing would be
    // equal too.
    EXPECT_GT(countDifferences(*before, *input), 500);
    EXPECT_EQ(countDifferences(*before, *after), 0) << "the same strokes where they were";

    SxPropertySet file;
    shown.saveToPropertySet(file, {});
    EXPECT_FALSE(file.containsKey("seed")) << "files leave the jitter to the layer that loads them";
    EXPECT_FALSE(file.containsKey("sizeJitter"));
}

// Each variant takes away one thing the render needs: strength, text or painted strokes. A
// strength of 0.01 is above zero, so it shows that very small values count as none. In all three
// the output must equal the input pixel for pixel, not merely look like it.
TEST(SignatureLayer, NothingIsDrawnWithoutStrengthOrSignature)
{
    ImageRef input = makePicture(200, 150);
    for (int variant = 0; variant < 3; ++variant)
    {
        auto layer = makeSignature(200, 150, 150, 60);
        if (variant == 0)
            layer->sigColorStrength = 0.01f;
        else if (variant == 1)
            layer->text = "";
        else
            layer->sigStyle = 1; // painted, but nothing applied yet
        RenderContext context = media_test::contextAtScale(*input);
        SxImageRgbaBytes* output = layer->renderIfNeeded(&context);
        EXPECT_EQ(layer->lastSpriteCount, 0) << variant;
        EXPECT_EQ(countDifferences(*output, *input), 0) << variant;
    }
}

// The first call renders the whole picture. The later calls follow without setDirty, so they work
// on the finished render and bring only part of it up to date.
TEST(SignatureLayer, RegionRendersRestoreTheInputAndLowMemoryDropsTheOverlay)
{
    ImageRef input = makePicture(200, 150);
    auto layer = makeSignature(200, 150, 150, 60);
    layer->opacity = 0.5f;
    RenderContext context = media_test::contextAtScale(*input);
    // The clone keeps the full-strength result, because the region pass below writes into the
    // layer's output.
    ImageRef whole(layer->renderIfNeeded(&context)->clone());
    ASSERT_NE(layer->overlayImage, nullptr);
    // The render composites at full strength; the region pass at the layer opacity.
    context.updateRect = SxRect(0, 0, 99, 149);
    SxImageRgbaBytes* output = layer->renderIfNeeded(&context);
    SxRect changed;
    countDifferences(*output, *whole, &changed);
    EXPECT_LE(changed.right, 99.0f) << "only the region is brought up to date";
    // Rendering with lowMemory set has to free the overlay image, which the first render left in
    // place.
    context.lowMemory = true;
    layer->renderIfNeeded(&context);
    EXPECT_EQ(layer->overlayImage, nullptr);
}

TEST(SignatureLayer, ShuffleAndAtlas)
{
    RenderContext small;
    small.smallBrushes = true;
    SignatureLayer layer;
    // The value 7 is a marker, so a write to density by loadBrushAtlas would show.
    float density = 7.0f, size = 7.0f, pressure = 7.0f, scale = 1.0f;
    juce::String description;
    SxOwned<SxImageRgbaBytes> atlas(layer.loadBrushAtlas(&density, &size, &pressure, &description, &small, &scale));
    ASSERT_NE(atlas, nullptr);
    EXPECT_FLOAT_EQ(scale, 0.25f) << "the quarter-size set";
    EXPECT_TRUE(description.isNotEmpty());
    EXPECT_EQ(density, 7.0f) << "not written";
    RenderContext full;
    float fullScale = 1.0f;
    SxOwned<SxImageRgbaBytes> fullAtlas(
        layer.loadBrushAtlas(&density, &size, &pressure, &description, &full, &fullScale));
    ASSERT_NE(fullAtlas, nullptr);
    EXPECT_FLOAT_EQ(fullScale, 1.0f);
    EXPECT_GT(fullAtlas->width, atlas->width);
}

// Runs through which strength and which name count, the layer's own or the linked ones. Each case
// gives the side that must be ignored values that would lead to the opposite result, so reading
// the wrong side fails the case.
TEST(SignatureLayer, ArtisticFinishMixesTowardItsTextureWhenItHasAName)
{
    juce::StringArray textures;
    getBundleEntryNames(textures, "Artistic_Overlay", false);
    ASSERT_FALSE(textures.isEmpty());
    MediaEffectShared& finish = StudioBaseEffect::shared();
    // These settings are shared by the whole program. They are copied first and written back at
    // the end; the checks in the loop are EXPECTs, so a failed case still reaches that line.
    const MediaEffectShared saved = finish;
    SignatureLayer layer;
    ImageRef plain(new SxImageRgbaBytes(64, 48));
    // Mid grey can move both lighter and darker, so a texture of either kind leaves a visible
    // change.
    plain->fill(sxPackColour(255, 128, 128, 128));
    struct Case
    {
        const char* what;
        bool linked;
        float ownStrength, linkedStrength;
        juce::String ownName, linkedName;
        bool changes;
    };
    const Case cases[] = {{"own texture", false, 1.0f, 0.0f, textures[0], "", true},
                          {"own strength 0", false, 0.0f, 1.0f, textures[0], textures[0], false},
                          {"no own name", false, 1.0f, 1.0f, "", textures[0], false},
                          {"linked", true, 0.0f, 1.0f, "", textures[0], true},
                          {"linked strength 0", true, 1.0f, 0.0f, textures[0], textures[0], false}};
    for (const Case& c : cases)
    {
        finish.artisticFinishLinked = c.linked;
        finish.linkedArtisticFinishStrength = c.linkedStrength;
        finish.linkedArtisticFinishFilename = c.linkedName;
        layer.overlayStrength = c.ownStrength;
        layer.overlayTextureFileName = c.ownName;
        ImageRef image(plain->clone());
        float scale = 0.5f;
        layer.applyArtisticFinish(image.get(), &scale);
        EXPECT_EQ(countDifferences(*image, *plain) > 0, c.changes) << c.what;
    }
    finish = saved;
}

//==================================================================================================
// Placement tool, panel and handlers

TEST(SignatureLayer, ThePlacementToolMovesItWithAVeilWhileDragging)
{
    canvas_test::ViewFixture f(500, 400);
    ImageRef picture = canvas_test::makePicture(400, 300);
    f.show(picture.get());
    FakeOwner owner;
    owner.source = picture.get();
    auto layer = makeSignature(400, 300, 200, 80);
    layer->layerCallback = &owner;
    RenderContext context = media_test::contextAtScale(*picture);
    // The layer is rendered once before the drag, so there is a finished picture and a mask to
    // start from.
    layer->renderIfNeeded(&context);
    layer->buildToolPanel();
    ASSERT_NE(layer->placementTool, nullptr);
    EXPECT_TRUE(layer->placementTool->notifyWhileDragging);
    EXPECT_TRUE(layer->placement.isSelected);
    // While the mouse is down the veil shows where the signature will go, so the strokes are not
    // rendered for each move.
    EXPECT_FALSE(layer->shouldRenderWhileDragging(layer->placementTool));
    f.view->activateTool(layer->placementTool);

    canvas_test::Mouse mouse(*f.view);
    mouse.down({200, 150});
    mouse.drag({230, 160});
    mouse.drag({260, 170});
    // The drag starts on the placement's centre at (200, 150) and ends 60 to the right and 20
    // down, which gives (260, 170).
    EXPECT_FLOAT_EQ(layer->placement.centreX, 260.0f);
    EXPECT_FLOAT_EQ(layer->placement.centreY, 170.0f);
    ASSERT_NE(layer->dragPreview, nullptr);
    EXPECT_EQ(layer->dragPreview->width, 100) << "a quarter of the output";
    EXPECT_EQ(f.view->getSecondOverlayImage(), layer->dragPreview);
    int strongest = 0;
    for (int y = 0; y < 75; ++y)
        for (int x = 0; x < 100; ++x)
        {
            const SxPixel p = layer->dragPreview->getPixel(x, y);
            strongest = std::max(strongest, int(p.a));
            // The veil is pure black, so its shape lies in the alpha channel alone.
            EXPECT_EQ(p.r + p.g + p.b, 0);
        }
    // The mask's peak of 170 is scaled by 155 / 255: 103.3, rounded to 103.
    EXPECT_EQ(strongest, 103) << "170 * 155 / 255, rounded";
    // At quarter size the dragged centre (260, 170) falls on about (65, 42). A second column is
    // tried because a single point may lie in a gap between two letters.
    EXPECT_EQ(layer->dragPreview->getPixel(65, 42).a > 0 || layer->dragPreview->getPixel(60, 42).a > 0, true);

    // The mark is cleared so that only the release can set it again. The release also removes the
    // veil and takes one undo snapshot for the whole drag, not one per move.
    layer->dirty = false;
    mouse.up({260, 170});
    EXPECT_EQ(layer->dragPreview, nullptr);
    EXPECT_EQ(f.view->getSecondOverlayImage(), nullptr);
    EXPECT_EQ(owner.undoSnapshots, 1);
    EXPECT_TRUE(layer->dirty);

    layer->controlChanged(layer->placementTool->findChildWithID("resetImageToolButton"));
    EXPECT_FLOAT_EQ(layer->placement.centreX, 200.0f);
    EXPECT_FLOAT_EQ(layer->placement.width, 700.0f);
    EXPECT_EQ(owner.undoSnapshots, 2);
    // The view lets go of the tool before clearControls, as it would otherwise still point to a
    // control the layer is giving up.
    f.view->activateTool(nullptr);
    layer->clearControls();
}

namespace
{
/** A signature panel in a real window beside the application component. */
struct PanelFixture
{
    // Settings are fixed before buildControlPanel, because the controls take their first values
    // from the layer and the golden pictures need the same ones each time.
    PanelFixture() : window(256, 620), host(window.root)
    {
        owner.source = picture.get();
        layer.layerCallback = &owner;
        layer.sourceImageChanged(picture.get(), 0);
        layer.sigColor = sxPackColour(255, 40, 30, 25);
        layer.sigColorStrength = 0.9f;
        layer.brushSize = 0.3f;
        layer.brushThickness = 0.6f;
        layer.textureSize = 0;
        layer.text = "Jane Doe";
        layer.fontIndex = scriptFontId();
        layer.alignmentMode = 2;
        layer.strokes = drawnSignature();
        layer.buildControlPanel();
        // The page belongs to the layer; the fixture only borrows the pointer. A test that
        // rebuilds the panel has to set it again, because the destructor uses it.
        page = layer.tabPages[0].get();
        backdrop.mColour = juce::Colour(0xff2b2b2b); // the application's panel column
        backdrop.setBounds(0, 0, 256, 620);
        window.root.addAndMakeVisible(backdrop);
        window.root.addAndMakeVisible(page);
        page->setTopLeftPosition(0, 0);
    }
    ~PanelFixture()
    {
        // The page leaves the window first, while it still exists; clearControls comes after.
        if (page != nullptr)
            window.root.removeChildComponent(page);
        layer.clearControls();
    }

    juce::Image shot() { return window.picture({0, 0, 256, 620}); }

    // Members are destroyed from the bottom up, so the layer goes before the backdrop, owner and
    // picture it refers to, and the window and host go last.
    widgets_test::TestWindow window;
    widgets_test::TestAppHost host;
    ImageRef picture{new SxImageRgbaBytes(800, 600)};
    FakeOwner owner;
    ColorComponent backdrop;
    SignatureLayer layer;
    juce::Component* page = nullptr;
};
} // namespace

TEST(SignatureLayer, PanelShowsTheTypedOrThePaintedPage)
{
    PanelFixture f;
    SignatureLayer& layer = f.layer;
    ASSERT_NE(layer.typePage, nullptr);
    ASSERT_NE(layer.paintPage, nullptr);
    // Both pages are built and stay in place; the style switches them by opacity alone. The typed
    // page is therefore still there, fully transparent, while the painted one shows.
    EXPECT_EQ(layer.typePage->getAlpha(), 1.0f);
    EXPECT_EQ(layer.paintPage->getAlpha(), 0.0f);
    // There is one font chooser for all signature layers. Building a panel moves it into that
    // panel's page and selects the layer's font.
    EXPECT_EQ(SignatureLayer::fontComboBox()->getParentComponent(), layer.typePage.getComponent());
    EXPECT_EQ(SignatureLayer::fontComboBox()->getSelectedId(), layer.fontIndex);
    EXPECT_EQ(layer.textEditor->getText(), "Jane Doe");
    EXPECT_FALSE(layer.applyTextButton->isEnabled());
    EXPECT_EQ(layer.alignmentControl->getSelectedIndex(), 2);
    // The pad in the panel is a preview; drawing takes place in the editor that Edit opens.
    EXPECT_FALSE(layer.previewPad->drawingEnabled);
    EXPECT_LT(*std::min_element(layer.drawnImage->data, layer.drawnImage->data + 1400 * 500), 50)
        << "the preview shows the strokes";
    // The display's pointer, which other test programs move, rests over the colour chip: the
    // picture shows it unlit all the same.
    juce::Component& chip = layer.textColourSlider->getColourPicker();
    f.window.hover(f.window.root.getLocalPoint(&chip, chip.getLocalBounds().getCentre()).toFloat());
    f.window.root.repaint();
    widgets_test::pump(100);
    const juce::Image typed = f.shot();
    EXPECT_TRUE(test_support::writeSnapshot(typed, "layers_signature_panel_type.png"));
    EXPECT_TRUE(test_support::matchesGolden(typed, "layers/signature_panel_type", test_support::golden::textRendering));

    // Typing marks the render pending without re-rendering; Apply Text commits it.
    layer.dirty = false;
    // The editor sends its change notice as a message, so the new text reaches the layer only once
    // the message loop runs. A direct comparison here would still see the old text.
    layer.textEditor->setText("Jane Q. Doe", true);
    ASSERT_TRUE(widgets_test::pumpUntil([&] { return layer.text == "Jane Q. Doe"; }))
        << "the editor's change notice never reached the layer";
    EXPECT_TRUE(layer.renderPending);
    EXPECT_TRUE(layer.applyTextButton->isEnabled());
    EXPECT_FALSE(layer.dirty);
    layer.controlChanged(layer.applyTextButton.getComponent());
    EXPECT_FALSE(layer.renderPending);
    EXPECT_TRUE(layer.dirty);
    // Typing alone took no snapshot; applying the text takes one.
    EXPECT_EQ(f.owner.undoSnapshots, 1);

    // Alignment and spacing come through their segment controls.
    layer.segmentChanged(0, layer.alignmentControl.getComponent());
    EXPECT_EQ(layer.alignmentMode, 0);
    layer.segmentChanged(1, layer.lineSpacingControl.getComponent());
    EXPECT_EQ(layer.textSpacingMode, 1);

    // A font choice marks the render pending.
    layer.renderPending = false;
    SignatureLayer::fontComboBox()->setSelectedId(1, juce::sendNotificationSync);
    EXPECT_EQ(layer.fontIndex, 1);
    EXPECT_TRUE(layer.renderPending);

    // The painted page.
    layer.sigStyle = 1;
    // The handler is called directly, with sigStyle already set, so it has to read the style from
    // the layer to pick the page.
    layer.controlChanged(layer.sigStyleControl.getComponent());
    EXPECT_EQ(layer.typePage->getAlpha(), 0.0f);
    EXPECT_EQ(layer.paintPage->getAlpha(), 1.0f);
    f.window.root.repaint();
    widgets_test::pump(100);
    const juce::Image painted = f.shot();
    EXPECT_TRUE(test_support::writeSnapshot(painted, "layers_signature_panel_paint.png"));
    EXPECT_TRUE(
        test_support::matchesGolden(painted, "layers/signature_panel_paint", test_support::golden::textRendering));
    // The faded-out typed page lies on top but lets the clicks through to the painted page.
    f.window.click(f.window.root.getLocalPoint(layer.editButton.getComponent(), juce::Point<int>(30, 13)).toFloat());
    EXPECT_NE(f.window.root.findChildWithID("sxDrawCanvasDialogComponent"), nullptr) << "Edit opened the editor";
}

// A render may be reading the settings while the user works in the panel. Changes made during that
// time are queued by the gate and run when it opens.
TEST(SignatureLayer, ItsPanelsOwnChangesWaitWhileARenderReadsTheSettings)
{
    PanelFixture f;
    SignatureLayer& layer = f.layer;
    const int alignment = layer.alignmentMode;
    // The closed state lasts as long as this object does. It is held by pointer so that the test
    // can open the gate at a chosen moment.
    auto closed = std::make_unique<SxSettingsGate::Closed>();
    layer.textEditor->setText("Jane Q. Doe", true);
    widgets_test::pump(200); // the editor's change notice comes as a message
    layer.segmentChanged(0, layer.alignmentControl.getComponent());
    layer.textEdited("Anna", nullptr);
    EXPECT_EQ(layer.text, "Jane Doe") << "the render under way reads the text as it was";
    EXPECT_EQ(layer.alignmentMode, alignment);

    closed.reset();
    // Three changes were waiting: the text "Jane Q. Doe", the alignment and the text "Anna". Run
    // in order, the last text wins; run in reverse, "Jane Q. Doe" would be left.
    EXPECT_EQ(layer.alignmentMode, 0);
    EXPECT_EQ(layer.text, "Anna") << "the changes run in the order they came";
}

TEST(SignatureLayer, TheEditButtonOpensTheEditorAndApplyStoresTheStrokes)
{
    PanelFixture f;
    SignatureLayer& layer = f.layer;
    layer.controlChanged(layer.editButton.getComponent());
    ASSERT_NE(layer.drawDialog, nullptr);
    SxDrawOnCanvasComponent* pad = layer.drawDialog->getPad();
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->getBrush().getScaledDab(1.0f)->width, 20);
    ASSERT_EQ(pad->strokes.size(), 2u) << "the layer's strokes, on the editor's pad";

    // Clear in the editor and apply an empty drawing: zero strokes, re-rendered.
    layer.drawDialog->controlChanged(layer.drawDialog->getClearButton());
    layer.dirty = false;
    layer.drawDialog->controlChanged(layer.drawDialog->getApplyButton());
    // Applying an empty drawing must replace the old strokes and still count as a change, with a
    // snapshot and a new render, so that a signature can be removed.
    EXPECT_TRUE(layer.strokes.empty());
    EXPECT_TRUE(layer.dirty);
    EXPECT_EQ(f.owner.undoSnapshots, 1);
    // The dialog may close only after its handler has returned, so the loop has to run until it is
    // gone from the window.
    EXPECT_TRUE(widgets_test::pumpUntil(
        [&] { return f.window.root.findChildWithID("sxDrawCanvasDialogComponent") == nullptr; }));

    // Building the panel again reuses the one font chooser with its selection.
    SxComboBox* chooser = SignatureLayer::fontComboBox();
    const int selected = chooser->getSelectedId();
    // The page is taken out of the window before clearControls, the same order as in the fixture's
    // destructor.
    f.window.root.removeChildComponent(f.page);
    layer.clearControls();
    EXPECT_EQ(chooser->getParentComponent(), nullptr);
    layer.buildControlPanel();
    // The rebuilt panel has a new page, and the fixture's pointer must follow it or its destructor
    // would use the old one.
    f.page = layer.tabPages[0].get();
    EXPECT_EQ(SignatureLayer::fontComboBox(), chooser);
    EXPECT_EQ(chooser->getParentComponent(), layer.typePage.getComponent());
    EXPECT_EQ(chooser->getSelectedId(), selected);
}

// The chooser outlives every layer. Deleting a layer whose panel holds it must detach it and not
// delete it, while the layer's own editor goes away with the layer.
TEST(SignatureLayer, DeletingALayerWithItsPanelAndEditorOpenKeepsTheSharedChooser)
{
    widgets_test::TestWindow window(1000, 600);
    widgets_test::TestAppHost host(window.root);
    ImageRef picture(new SxImageRgbaBytes(300, 200));
    auto layer = std::make_unique<SignatureLayer>();
    layer->sourceImageChanged(picture.get(), 0);
    layer->buildControlPanel();
    window.root.addAndMakeVisible(layer->tabPages[0].get());
    layer->controlChanged(layer->editButton.getComponent());
    ASSERT_NE(window.root.findChildWithID("sxDrawCanvasDialogComponent"), nullptr);
    SxComboBox* chooser = SignatureLayer::fontComboBox();
    ASSERT_EQ(chooser->getParentComponent(), layer->typePage.getComponent());

    layer.reset();
    EXPECT_EQ(window.root.findChildWithID("sxDrawCanvasDialogComponent"), nullptr) << "the editor went with it";
    EXPECT_EQ(SignatureLayer::fontComboBox(), chooser);
    EXPECT_EQ(chooser->getParentComponent(), nullptr);
    // Reading the items shows that the chooser is still whole, beyond having the same address.
    EXPECT_EQ(chooser->getNumItems(), SignatureLayer::fontList().size());
}

//==================================================================================================
// A signature on a chalk drawing of a photo

TEST(SignatureLayer, SignsAChalkDrawingOfAPhoto)
{
    ImageRef photo = media_test::loadPhoto("citrus.jpg");
    ASSERT_NE(photo, nullptr);
    // The stack's scale is 1 when the photo's longer side is 1024 pixels; a side of 2048 would
    // give 2.
    const float scale = float(std::max(photo->width, photo->height)) / 1024.0f;
    FakeOwner owner;
    owner.source = photo.get();
    const int w = photo->width, h = photo->height;
    for (int style : {0, 1})
    {
        PaperStack stack(*photo, scale);
        LayerManager& manager = stack.manager;
        CanvasEffectV2* paper = stack.paper;
        paper->canvasStyle = 2;
        paper->canvasDepth = 0.4f;
        paper->canvasColor = sxPackColour(255, 248, 244, 234);
        paper->edgeImageName = "aNone";
        paper->layerCallback = &owner;
        // The layers are handed over as plain pointers: the manager takes ownership on
        // appendLayer. The signature is released from its unique_ptr for that reason, and the
        // pointers kept here stay usable while the stack lives.
        auto* chalk = new ChalkEffect();
        chalk->resetToDefaults();
        chalk->overlayStrength = 0.0f;
        chalk->seed = 30.0f;
        chalk->layerCallback = &owner;
        manager.appendLayer(chalk);
        auto* signature = makeSignature(w, h, 0, 0).release();
        signature->layerCallback = &owner;
        signature->sigStyle = style;
        signature->strokes = drawnSignature();
        signature->text = "Tamsor";
        signature->alignmentMode = 1;
        signature->sigColor = sxPackColour(255, 45, 28, 22);
        // With its centre at (w - 210, h - 80) and a size of 360 x 120, the signature covers x
        // from w - 390 to w - 30 and y from h - 140 to h - 20. The count of dark pixels below uses
        // the same rectangle.
        signature->placement = SxPlacement(float(w) - 210.0f, float(h) - 80.0f, 360.0f, 120.0f);
        manager.appendLayer(signature);

        ImageRef drawn(manager.renderStack(nullptr, false, true));
        ASSERT_NE(drawn, nullptr);
        EXPECT_TRUE(signature->lastRenderResult.wasOk()) << signature->lastRenderResult.getErrorMessage();
        EXPECT_GT(signature->lastSpriteCount, 50);
        const juce::String name = style == 0 ? "signature_typed_on_chalk" : "signature_drawn_on_chalk";
        writePicturePng(*drawn, outputFolder.getChildFile(name + ".png"), false);

        // Dark strokes in the bottom right corner, none in the top left.
        const auto darkIn = [&](int x0, int y0, int x1, int y1)
        {
            int n = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                {
                    const SxPixel p = drawn->getPixel(x, y);
                    // The signature's colour adds up to 45 + 28 + 22 = 95 with red above blue, so
                    // it counts. The paper's adds up to 726 and does not. The red test leaves out
                    // neutral and bluish darks.
                    n += (p.r + p.g + p.b) < 200 && p.r > p.b ? 1 : 0;
                }
            return n;
        };
        // The rectangle has 360 x 120 = 43200 pixels, so at least about 5 % of it must be dark.
        EXPECT_GT(darkIn(w - 390, h - 140, w - 30, h - 20), 2000) << name;

        // The corner is what the golden keeps: the signature with the paper and drawing around it.
        SxOwned<SxImageRgbaBytes> corner(new SxImageRgbaBytes(400, 160));
        // The source corners are inclusive, so w - 400 to w - 1 fills exactly the 400 columns of
        // the corner image and h - 160 to h - 1 its 160 rows.
        corner->blitFrom(*drawn, float(w - 400), float(h - 160), float(w - 1), float(h - 1), 0, 0);
        EXPECT_TRUE(test_support::matchesGolden(toFrameworkImage(*corner), "layers/" + name,
                                                test_support::golden::randomStrokeOrder));
    }
}
