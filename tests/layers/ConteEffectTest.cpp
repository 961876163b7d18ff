// The conte effect: its palette and colour rules, factors, paper, atlases, keys and random starts,
// its panel, and its drawings: repeatable, only in the chosen tonal band, in one colour, with each
// shading pattern along the shade direction; the sample photos drawn on paper.
#include "layers/ConteEffect.h"
#include "LayerTestSupport.h"
#include "MediaTestSupport.h"
#include "foundation/SxContentBundle.h"
#include "foundation/SxPropertySet.h"
#include "imaging/SxRandom.h"
#include "layers/CanvasEffectV2.h"
#include "layers/LayerManager.h"
#include "layers/LayerRegistry.h"
#include "strokes/SpriteSheet.h"
#include "tests/foundation/TestAppDelegate.h"
#include "tests/layers/EffectTestProgram.h"
#include "tests/strokes/StrokesTestSupport.h"
#include "tests/support/GoldenImages.h"
#include "widgets/SxColorPicker.h"
#include "widgets/SxLabel.h"
#include "widgets/SxLabelSegmentController.h"
#include "widgets/SxSlider.h"
#include "widgets/SxTabControllers.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace media_test;

namespace
{
constexpr float pi = 3.14159265358979f;

/** Conte renders pass the GPU twice (direction field or none, strokes): an edge may move a pixel. */
constexpr test_support::GoldenTolerance conteRendering{"conteRendering", 6, 0.01};

/** A conte layer with fixed parameters: the defaults, no finish, a given seed and style. */
template <typename Effect = ConteEffect> std::unique_ptr<Effect> makeConte(int style, int entry, float seed = 7.0f)
{
    auto conte = std::make_unique<Effect>();
    // The reset comes first because it puts back entry 0 and the highlights band, which would undo
    // the lines below. It leaves color and blendArea alone, so blendArea stays at a new layer's
    // 0.25 until a test changes it.
    conte->resetToDefaults();
    conte->overlayStrength = 0.0f;
    conte->saturation = 0.0f;
    conte->seed = seed;
    conte->shadeStyle = style;
    // Assigning the entry does not apply the palette; that happens in controlChanged. Colour and
    // band are therefore set by hand to match the entry.
    conte->currentSegmentColor = entry;
    conte->color = contePaletteColour(entry);
    conte->shadeArea = contePaletteShadeArea(entry);
    return conte;
}

/** Grey from black at the left to white at the right. */
ImageRef makeGreyRamp(int width, int height)
{
    // The width must be at least 2, because the ramp divides by width - 1.
    ImageRef ramp(new SxImageRgbaBytes(width, height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // Integer division rounds down: at width 512, column 0 gives 0, column 256 gives 127
            // and column 511 gives 255, so each grey spans about two columns.
            const auto v = uint8_t(x * 255 / (width - 1));
            ramp->setPixel(sxPackColour(255, v, v, v), x, y);
        }
    return ramp;
}

/** The drawing laid on cream paper. */
ImageRef onCreamPaper(const SxImageRgbaBytes& drawing)
{
    // The paper is a new image that takes the drawing on top, so the drawing itself stays
    // unchanged and can still be measured afterwards.
    ImageRef paper(new SxImageRgbaBytes(drawing.width, drawing.height));
    paper->fill(sxPackColour(255, 240, 232, 214));
    paper->compositeOver(drawing);
    return paper;
}

// Renders through the layer's normal entry point and checks that it reported success. A
// renderScale of 0 keeps the scale that contextFor chose; a positive one replaces it.
ImageRef renderConte(ConteEffect& conte, SxImageRgbaBytes& photo, float renderScale = 0.0f)
{
    RenderContext context = contextFor(photo);
    if (renderScale > 0.0f)
        context.renderScale = renderScale;
    SxImageRgbaBytes* output = conte.renderIfNeeded(&context);
    EXPECT_NE(output, nullptr);
    EXPECT_TRUE(conte.lastRenderResult.wasOk()) << conte.lastRenderResult.getErrorMessage();
    // The caller gets a copy of its own, which stays valid when the layer renders again or is
    // destroyed. If the render gave nothing, the expectation above has already failed and an empty
    // image is returned, so callers can still dereference the result.
    return ImageRef(output != nullptr ? output->clone() : new SxImageRgbaBytes());
}

/** A conte layer that keeps what it hands the renderer. */
class RecordingConte : public ConteEffect
{
public:
    // One sprite copied by value. x and y hold the translation plus half the size, the middle of
    // the unrotated box. Equality compares the floats exactly, so two recordings match only if the
    // layer repeats its arithmetic and its random numbers to the last bit.
    struct Stroke
    {
        float x, y, width, height, orientation, opacity;
        uint32_t colour;
        bool operator==(const Stroke& o) const
        {
            return x == o.x && y == o.y && width == o.width && height == o.height && orientation == o.orientation &&
                   opacity == o.opacity && colour == o.colour;
        }
    };
    std::vector<Stroke> strokes;
    // When false, the override records the strokes and reports success without drawing them. Tests
    // that look only at the stroke list use this to skip the costly part of a render.
    bool draw = true;

    juce::Result drawStrokeSprites(SpriteSheet& sheet, const SxImageAlphaByte& grain, float grainScale, float offsetX,
                                   float offsetY, const SxImageRgbaBytes& reference, SpriteList& sprites,
                                   SxImageRgbaBytes& target) override
    {
        // The list is emptied on each call, so it holds the strokes of the latest call and not a
        // sum over several renders. Recording comes before drawing, which shows the sprites
        // exactly as the layer passed them in.
        strokes.clear();
        for (const Sprite* s : sprites)
            strokes.push_back({s->translation.x + s->size.x / 2, s->translation.y + s->size.y / 2, s->size.x, s->size.y,
                               s->orientation, s->opacity, s->colour});
        if (!draw)
            return juce::Result::ok();
        return ConteEffect::drawStrokeSprites(sheet, grain, grainScale, offsetX, offsetY, reference, sprites, target);
    }
};

/** The angle of an undirected line folded into [0, pi). */
float foldLine(float angle)
{
    // fmod keeps the sign of its first argument, so a negative angle stays negative and needs one
    // more pi: -0.5 becomes about 2.64, the same line turned by half a circle.
    float a = std::fmod(angle, pi);
    return a < 0.0f ? a + pi : a;
}

/** The smallest difference between two undirected line angles, 0..pi/2. */
float lineDifference(float a, float b)
{
    // Folded angles can lie at opposite ends of the range and still be close. For 0.1 and 3.0 the
    // plain difference is 2.9, but the lines are only pi - 2.9, about 0.24, apart.
    const float d = std::fabs(foldLine(a) - foldLine(b));
    return std::min(d, pi - d);
}

/** The dominant line direction of an image's alpha (structure tensor over the whole image; the
    lines run across the gradient), in radians with y down. */
float dominantLineDirection(const SxImageRgbaBytes& image)
{
    // The sums hold products of the gradient, not the gradient itself, because the two sides of a
    // line have opposite gradients that would cancel. In the products the signs drop out and both
    // sides add up.
    double xx = 0, yy = 0, xy = 0;
    // The outermost pixels are skipped because each difference reads the neighbours on both sides.
    for (int y = 1; y < image.height - 1; ++y)
        for (int x = 1; x < image.width - 1; ++x)
        {
            const double gx = double(image.getPixel(x + 1, y).a) - double(image.getPixel(x - 1, y).a);
            const double gy = double(image.getPixel(x, y + 1).a) - double(image.getPixel(x, y - 1).a);
            xx += gx * gx, yy += gy * gy, xy += gx * gy;
        }
    // The products describe the doubled angle, hence the factor 0.5. Vertical lines have
    // horizontal gradients only, so yy and xy are 0, the gradient angle is 0 and the result is
    // pi/2. An image with even alpha also gives pi/2, so the answer means something only when
    // there are lines to measure.
    const double gradient = 0.5 * std::atan2(2.0 * xy, xx - yy);
    return float(gradient + M_PI / 2.0);
}
} // namespace

//==================================================================================================
// Parameters, colours and keys

TEST(ConteEffect, ANewLayerHasItsDefaultsAndNames)
{
    ConteEffect conte;
    EXPECT_EQ(conte.getTypeName(), "Conte");
    EXPECT_EQ(conte.getClassName(), "ConteEffect");
    EXPECT_EQ(conte.currentSegmentColor, 0);
    EXPECT_EQ(conte.shadeArea, conteHighlights);
    EXPECT_EQ(conte.color, sxPackColour(255, 255, 255, 255));
    EXPECT_FLOAT_EQ(conte.blendArea, 0.25f);
    EXPECT_EQ(conte.drawType, 0);
    EXPECT_EQ(conte.shadeStyle, conteFill);
    // The default is seven quarters of pi, or 315 degrees. The pattern test below uses the same
    // value as its first direction.
    EXPECT_FLOAT_EQ(conte.shadeDirection, 5.497787f);
    // createInstance returns the base type and the caller owns the result. The cast proves that
    // the new object is a conte layer and not just some layer.
    std::unique_ptr<Layer> made(conte.createInstance());
    EXPECT_NE(dynamic_cast<ConteEffect*>(made.get()), nullptr);

    // A reset brings back the palette entry and band but keeps a custom colour and the blend.
    conte.currentSegmentColor = 5;
    conte.color = sxPackColour(200, 1, 2, 3);
    conte.shadeArea = conteShadows;
    // Each value set here differs from its default, so the checks after the reset can tell a field
    // that was restored from one that was kept.
    conte.blendArea = 0.9f;
    conte.brushSize = 0.8f;
    conte.resetToDefaults();
    EXPECT_EQ(conte.currentSegmentColor, 0);
    EXPECT_EQ(conte.shadeArea, conteHighlights);
    EXPECT_EQ(conte.color, sxPackColour(200, 1, 2, 3));
    EXPECT_FLOAT_EQ(conte.blendArea, 0.9f);
    EXPECT_FLOAT_EQ(conte.brushSize, 0.25f);
}

TEST(ConteEffect, ColourSegmentsBringTheirColourAndBandAndThePickerMakesACustomColour)
{
    // Each case starts from the same odd colour and the mid-tone band. For entries 3 and 4 the
    // expected band equals the starting one, so there the colour is what shows that the palette
    // was applied; for entry 5 both must come through untouched.
    struct Case
    {
        int entry;
        uint32_t colour;
        int area;
    } cases[] = {{0, sxPackColour(255, 255, 255, 255), conteHighlights},
                 {1, sxPackColour(255, 61, 43, 31), conteShadows},
                 {2, sxPackColour(255, 124, 48, 48), conteShadows},
                 {3, sxPackColour(255, 181, 195, 198), conteMidTones},
                 {4, sxPackColour(255, 236, 172, 0), conteMidTones},
                 // The custom entry leaves the stored colour and band alone.
                 {5, sxPackColour(128, 9, 8, 7), conteMidTones}};
    // Plain components are enough here because controlChanged tells the controls apart by
    // component ID. Renaming "colorSegment" in the panel without changing the layer would stop the
    // palette from being applied.
    juce::Component segment, other;
    segment.setComponentID("colorSegment");
    other.setComponentID("blendAreaSlider");
    for (const Case& c : cases)
    {
        ConteEffect conte;
        conte.color = sxPackColour(128, 9, 8, 7);
        conte.shadeArea = conteMidTones;
        conte.currentSegmentColor = c.entry;
        // Another control never applies the palette.
        conte.controlChanged(&other);
        EXPECT_EQ(conte.color, sxPackColour(128, 9, 8, 7)) << c.entry;
        conte.controlChanged(&segment);
        EXPECT_EQ(conte.color, c.colour) << c.entry;
        EXPECT_EQ(conte.shadeArea, c.area) << c.entry;
        EXPECT_EQ(conte.getStrokeColour(), c.colour) << c.entry;
    }

    // The picker writes the colour it is bound to, then tells the layer: the custom entry wins.
    ConteEffect conte;
    // The layer starts on a palette entry with its own colour, so the checks show that picking
    // moves the entry to the custom one, does not put the palette colour back, and leaves the band
    // as it was.
    conte.currentSegmentColor = 2;
    conte.shadeArea = conteShadows;
    SxColorPicker picker("ConteColorPicker", juce::Colours::white, juce::Colours::white, false, false);
    picker.setComponentID("ConteColorPicker");
    conte.color = sxPackColour(255, 20, 90, 160);
    conte.colourPicked(&picker, conte.color);
    EXPECT_EQ(conte.currentSegmentColor, conteCustomColour);
    EXPECT_EQ(conte.color, sxPackColour(255, 20, 90, 160));
    EXPECT_EQ(conte.shadeArea, conteShadows);
    EXPECT_EQ(conte.getStrokeColour(), sxPackColour(255, 20, 90, 160));
}

TEST(ConteEffect, FactorsPaperAndAtlasFollowStyleAndTextureSize)
{
    // Style 9 is no defined style and pins down the fallbacks: it takes the thickness of the hatch
    // styles, 1.25, but the atlas and size factor of scumble.
    struct StyleCase
    {
        int style;
        float thickness;   // strokeThicknessFactor at brushThickness 0.5
        float sizeFactor;  // from loadBrushAtlas
        const char* atlas; // atlas image of the bundle
        const char* description;
    } styles[] = {
        {conteFill, 0.8f, 1.0f, "charcoal_brushes", "Charcoal_brushes_atlas"},
        {conteCrosshatch, 1.25f, 1.0f, "charcoal_diaganol_brushes", "Charcoal_diaganol_brushes_atlas"},
        {conteHatch, 1.25f, 1.0f, "charcoal_diaganol_brushes", "Charcoal_diaganol_brushes_atlas"},
        {conteScribble, 1.65f, 2.0f, "charcoal_scumble_1_brushes", "Charcoal_scumble_1_brushes_atlas"},
        {conteScumble, 2.375f, 1.5f, "charcoal_scumble_2_brushes", "Charcoal_scumble_2_brushes_atlas"},
        {9, 1.25f, 1.5f, "charcoal_scumble_2_brushes", "Charcoal_scumble_2_brushes_atlas"},
    };
    for (const StyleCase& c : styles)
        for (int drawType : {0, 1})
            for (bool small : {false, true})
            {
                ConteEffect conte;
                conte.shadeStyle = c.style;
                conte.drawType = drawType;
                conte.brushThickness = 0.5f;
                EXPECT_FLOAT_EQ(conte.strokeThicknessFactor(), c.thickness) << c.style;
                RenderContext context;
                context.smallBrushes = small;
                // These are in-out arguments, and their start values are chosen to show who writes
                // them. A size factor of 0 must be replaced, while a density of 3 must come back
                // unchanged.
                float density = 3.0f, sizeFactor = 0.0f, pressureFactor = 1.0f, atlasScale = 1.0f;
                juce::String description;
                ImageRef atlas(
                    conte.loadBrushAtlas(density, sizeFactor, pressureFactor, description, &context, atlasScale));
                ASSERT_NE(atlas, nullptr) << c.style;
                EXPECT_FLOAT_EQ(density, 3.0f) << "the density is not changed";
                EXPECT_FLOAT_EQ(sizeFactor, c.sizeFactor) << c.style;
                EXPECT_FLOAT_EQ(pressureFactor, drawType == 1 ? 0.85f : 1.0f);
                EXPECT_FLOAT_EQ(atlasScale, small ? 0.25f : 1.0f);
                juce::MemoryBlock expected;
                // The description is the full-size text for both atlas sizes. The small atlas
                // differs in its image and in atlasScale, 0.25 instead of 1.
                loadBundleEntryData("Charcoal", c.description, expected);
                EXPECT_EQ(description, expected.toString()) << c.style;
                ImageRef bundleAtlas(loadBundleRgbaImage(small ? "Charcoal_Small" : "Charcoal", c.atlas));
                ASSERT_NE(bundleAtlas, nullptr);
                EXPECT_TRUE(atlas->equals(*bundleAtlas)) << c.style << " " << small;
            }

    // The paper: the uneven charcoal grain for the Large texture, the sketch paper for Small.
    for (int drawType : {0, 1, 2})
    {
        ConteEffect conte;
        conte.drawType = drawType;
        // Both start values differ from the expected results, so a call that left an argument
        // untouched would fail.
        float scale = 0.5f, strength = 0.9f;
        MaskRef grain(conte.getPaperGrain(scale, strength));
        ASSERT_NE(grain, nullptr);
        EXPECT_FLOAT_EQ(scale, 0.25f);
        EXPECT_FLOAT_EQ(strength, 0.85f);
        const SxOwned<SxImageAlphaByte> expected(
            loadBundleAlphaImageCached("Canvas", drawType == 0 ? "Charcoal_Uneven_t" : "SketchPaper_t"));
        ASSERT_NE(expected, nullptr);
        // Comparing addresses, not pixels, proves that the layer shares the cached image. A change
        // written into the returned grain would show up for every other user of that cache entry.
        EXPECT_EQ(grain.get(), expected.get()) << "the process's decoded paper, only read";
    }
}

TEST(ConteEffect, KeysRoundTripAndMissingKeysReadZero)
{
    ConteEffect conte;
    conte.currentSegmentColor = 5;
    conte.color = sxPackColour(77, 10, 20, 30);
    conte.shadeArea = conteMidTones;
    conte.blendArea = 0.625f;
    conte.shadeStyle = conteScumble;
    conte.shadeDirection = 1.25f;
    conte.drawType = 1;
    conte.seed = 33.0f;
    // This field is given a value to prove that saving leaves it out: the key must be missing from
    // the set below.
    conte.shadeDirectionDistance = 0.5f;
    SxPropertySet set;
    conte.saveToPropertySet(set, {});
    EXPECT_EQ(set.getValue("color.red"), "10");
    EXPECT_EQ(set.getValue("color.alpha"), "77");
    EXPECT_EQ(set.getValue("currentSegmentColor"), "5");
    EXPECT_FALSE(set.containsKey("shadeDirectionDistance"));

    // Loading into a fresh layer means the values can come only from the property set, since the
    // ones chosen above differ from the defaults.
    ConteEffect loaded;
    loaded.loadFromPropertySet(set, {});
    EXPECT_EQ(loaded.currentSegmentColor, 5);
    EXPECT_EQ(loaded.color, sxPackColour(77, 10, 20, 30));
    EXPECT_EQ(loaded.shadeArea, conteMidTones);
    EXPECT_FLOAT_EQ(loaded.blendArea, 0.625f);
    EXPECT_EQ(loaded.shadeStyle, conteScumble);
    EXPECT_FLOAT_EQ(loaded.shadeDirection, 1.25f);
    EXPECT_EQ(loaded.drawType, 1);
    EXPECT_FLOAT_EQ(loaded.seed, 33.0f);

    // Nothing stored: entry 0, shadows, blend 0 and a transparent black custom colour; a component
    // of 300 keeps its low byte.
    SxPropertySet bare;
    // 300 is 256 + 44, so the low byte is 44. The missing alpha, red and blue read as 0.
    bare.setInt("color.green", 300);
    // The layer still holds the values loaded above, so this also shows that a missing key
    // overwrites a field with zero and does not leave the old value or the default. The band
    // becomes shadows although a new layer starts with highlights.
    loaded.loadFromPropertySet(bare, {});
    EXPECT_EQ(loaded.currentSegmentColor, 0);
    EXPECT_EQ(loaded.shadeArea, conteShadows);
    EXPECT_FLOAT_EQ(loaded.blendArea, 0.0f);
    EXPECT_EQ(loaded.color, sxPackColour(0, 0, 44, 0));
    // Entry 5 makes the stroke colour come from the stored colour, which shows that the
    // transparent colour is used as it was read.
    loaded.currentSegmentColor = 5;
    EXPECT_EQ(loaded.getStrokeColour(), sxPackColour(0, 0, 44, 0));
}

TEST(ConteEffect, RandomStartsStayInRangeAndNeverPickTheOchre)
{
    int seen[contePaletteSize] = {};
    for (int i = 0; i < 300; ++i)
    {
        ConteEffect conte;
        conte.randomizeDefaults();
        // These two checks must be assertions: the entry is used as an array index just below, and
        // a value out of range would write outside the array.
        ASSERT_GE(conte.currentSegmentColor, 0);
        ASSERT_LE(conte.currentSegmentColor, 3);
        ++seen[conte.currentSegmentColor];
        EXPECT_EQ(conte.color, contePaletteColour(conte.currentSegmentColor));
        EXPECT_EQ(conte.shadeArea, contePaletteShadeArea(conte.currentSegmentColor));
        EXPECT_GE(conte.blendArea, 0.4f);
        EXPECT_LE(conte.blendArea, 0.65f);
        // The chalk random starts follow.
        EXPECT_GE(conte.bristleStrength, 0.25f);
        EXPECT_GE(conte.backgroundStrength, 0.65f);
    }
    // An even pick gives about 75 of the 300 rounds to each of the four entries. The limit of 30
    // lies about six standard deviations lower, so a failure points to a lopsided pick, not to bad
    // luck.
    for (int entry = 0; entry < 4; ++entry)
        EXPECT_GT(seen[entry], 30) << entry;
}

TEST(ConteEffect, ARegisteredPrototypeMakesConteLayersByClassName)
{
    // Starting with empty registries means that no earlier registration can answer for the class
    // name.
    clearLayerRegistries();
    ConteEffect prototype;
    registerLayerPrototype(&prototype);
    std::unique_ptr<Layer> made(createLayerByClassName("ConteEffect"));
    EXPECT_NE(dynamic_cast<ConteEffect*>(made.get()), nullptr);
    // The prototype is a local variable registered by address, so the registries are emptied again
    // before it goes out of scope.
    clearLayerRegistries();
}

//==================================================================================================
// The panel

TEST(ConteEffect, PanelBindsItsControlsAndShowsTheDirectionOnlyForPatterns)
{
    ConteEffect conte;
    conte.buildControlPanel();
    ASSERT_FALSE(conte.tabPages.empty());
    SxMainTabComponent& page = *conte.tabPages[0];
    EXPECT_EQ(page.getName(), "Adjust");
    // The page needs a size and a layout pass before any position can be compared.
    page.setBounds(0, 0, 256, 700);
    page.resizeParts();
    const auto find = findById;
    const char* const rows[] = {"layerOpacitySlider",
                                "drawTypeSegmentController",
                                "shadeStyleSegmentController",
                                "brushSizeSlider",
                                "seedSlider",
                                "bristleStrengthSlider",
                                "colorSegment",
                                "shadeAreaSegmentController",
                                "blendAreaSlider"};
    // Tops may be equal, so two controls that share a row pass the order check. Starting at -1
    // lets the first row lie at 0.
    int lastTop = -1;
    for (const char* id : rows)
    {
        juce::Component* row = find(page, id);
        ASSERT_NE(row, nullptr) << id;
        EXPECT_GE(row->getScreenY(), lastTop) << id << " lies below the row before it";
        lastTop = row->getScreenY();
    }
    EXPECT_EQ(find(page, "brushSizeSlider")->getScreenY(), find(page, "brushThicknessSlider")->getScreenY());
    EXPECT_EQ(find(page, "outlineSizeSlider"), nullptr) << "the chalk panel is not used";
    for (int i = 1; i <= 5; ++i)
    {
        auto* swatch = find(page, "ConteColorButton" + juce::String(i));
        ASSERT_NE(swatch, nullptr);
        // Both flags start as true, so the check passes only if the swatch really reports that it
        // lets clicks through.
        bool self = true, children = true;
        swatch->getInterceptsMouseClicks(self, children);
        EXPECT_FALSE(self) << "the segment beneath takes the click";
    }
    auto* picker = dynamic_cast<SxColorPicker*>(find(page, "ConteColorPicker"));
    ASSERT_NE(picker, nullptr);
    // The picker works on the address of the layer's own colour field, not on a copy, so the layer
    // has to outlive its picker.
    EXPECT_EQ(picker->getColourValue(), &conte.color);

    // The direction row shows for the four patterns only; the caption names the style.
    auto* styleRow = dynamic_cast<SxLabelSegmentController*>(find(page, "shadeStyleSegmentController"));
    ASSERT_NE(styleRow, nullptr);
    juce::Component* direction = find(page, "shadeDirectionComponent");
    ASSERT_NE(direction, nullptr);
    const char* const captions[] = {"Shade Style: Fill", "Shade Style: Crosshatch", "Shade Style: Hatch",
                                    "Shade Style: Scribble", "Shade Style: Scumble"};
    // Style 0 comes again at the end because hiding the row after it was shown is a different
    // change from never showing it.
    for (int style : {0, 1, 2, 3, 4, 0})
    {
        conte.shadeStyle = style;
        conte.updateControls();
        // The order matters: leftover visibility changes are dropped first, then
        // updateDrawTypeControls asks for those of the current style, and applyVisibilityChanges
        // puts them into effect before the check.
        page.getController()->clearPendingVisibility();
        conte.updateDrawTypeControls();
        page.applyVisibilityChanges(0, true);
        // A component can be visible and still have zero opacity, so the row counts as shown only
        // when both conditions hold.
        EXPECT_EQ(direction->isVisible() && direction->getAlpha() > 0.0f, style != 0) << style;
        EXPECT_EQ(styleRow->getLabel()->getText(), captions[style]);
    }
    // The saved picture should include the direction row, so a pattern style is chosen. The page
    // is laid out once more because the loop ended with that row hidden.
    conte.shadeStyle = 2;
    conte.updateControls();
    page.getController()->clearPendingVisibility();
    conte.updateDrawTypeControls();
    page.applyVisibilityChanges(0, true);
    page.resizeParts();

    juce::Image picture(juce::Image::ARGB, 256, 700, true);
    {
        // The drawing context ends with this block, before the image is read for the file.
        juce::Graphics g(picture);
        g.fillAll(juce::Colour(58, 58, 62));
        page.paintEntireComponent(g, true);
    }
    writePicturePng(SxImageRgbaBytes(picture), outputFolder.getChildFile("conte_panel.png"), false);
    conte.clearControls();
    // The layer must drop its pointers together with the controls, or a later update would reach
    // through them to deleted components.
    EXPECT_EQ(conte.conteColorPicker, nullptr);
    EXPECT_EQ(conte.shadeStyleControl, nullptr);
}

//==================================================================================================
// Drawings of a generated photo

TEST(ConteEffect, RendersRepeatForASeedAndDifferForAnother)
{
    ImageRef photo = makeTestPhoto(320, 240);
    for (int style : {conteFill, conteCrosshatch, conteHatch, conteScribble, conteScumble})
    {
        // A new layer is made for each recording, so nothing kept from an earlier render can make
        // two lists agree.
        auto record = [&](float seed)
        {
            auto conte = makeConte<RecordingConte>(style, 1, seed);
            conte->draw = false;
            renderConte(*conte, *photo);
            return conte->strokes;
        };
        const auto first = record(12.0f), again = record(12.0f), other = record(13.0f);
        ASSERT_FALSE(first.empty()) << style;
        EXPECT_TRUE(first == again) << style;
        EXPECT_FALSE(first == other) << style;

        // The pictures too, and the generator is left seeded with seed + 1000 for whatever follows.
        auto a = makeConte(style, 1, 12.0f), b = makeConte(style, 1, 12.0f);
        ImageRef pictureA = renderConte(*a, *photo);
        // The next random number is taken straight after the render, before anything else can draw
        // from the shared generator. It shows the state in which the render left it.
        const float nextA = sharedRandomFloat();
        ImageRef pictureB = renderConte(*b, *photo);
        const float nextB = sharedRandomFloat();
        EXPECT_TRUE(pictureA->equals(*pictureB)) << style;
        // Seed 12 plus 1000 is 1012. Seeding by hand and drawing one number must give the value
        // seen after the render, so the layer may not use up any number after its final seeding.
        seedSharedRandom(1012);
        EXPECT_EQ(nextA, sharedRandomFloat()) << style;
        EXPECT_EQ(nextA, nextB);
    }
}

TEST(ConteEffect, StrokesLieOnlyInTheChosenTonalBandInTheConteColour)
{
    // A grey ramp: shadows on the left, highlights on the right.
    const int width = 512, height = 192;
    ImageRef ramp = makeGreyRamp(width, height);
    // The last case pairs entry 2, whose own band is shadows, with the mid tones. It shows that
    // the colour follows the entry and the place of the strokes follows the band.
    struct Case
    {
        int style;
        int entry;
        int area;
    } cases[] = {{conteFill, 1, conteShadows},     {conteHatch, 2, conteShadows},
                 {conteFill, 3, conteMidTones},    {conteScumble, 4, conteMidTones},
                 {conteFill, 0, conteHighlights},  {conteCrosshatch, 0, conteHighlights},
                 {conteScribble, 2, conteMidTones}};
    for (const Case& c : cases)
    {
        auto conte = makeConte<RecordingConte>(c.style, c.entry);
        // The band is set after makeConte, which has already filled in the one belonging to the
        // palette entry.
        conte->shadeArea = c.area;
        conte->blendArea = 0.0f;
        ImageRef drawing = renderConte(*conte, *ramp);
        int low = 0, high = 0;
        conteShadeBand(c.area, low, high);
        // Canvas columns of the band's edges, and how far a stroke may reach past them: half a
        // stroke box (times the atlas size factor and the size spread) and the mask's blur.
        const float lowX = float(low) * float(width - 1) / 255.0f, highX = float(high) * float(width - 1) / 255.0f;
        // Half the diagonal is used because a stroke box may be turned to any angle, and no corner
        // lies farther from its middle than that. The sizes come from the recorded strokes, so
        // size factors and spread are already in them.
        float maxHalf = 0.0f;
        for (const auto& s : conte->strokes)
            maxHalf = std::max(maxHalf, 0.5f * std::hypot(s.width, s.height));
        // The blur term is 5 pixels and 2 more are spare, so the reach is the largest half
        // diagonal plus 7.
        const float reach = maxHalf + 0.4f * 25.0f * 0.5f + 2.0f;

        // Each pixel adds its share of a fully opaque column, so a column's sum runs from 0 for
        // bare to 1 for fully covered.
        std::vector<double> columnAlpha(size_t(width), 0.0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                columnAlpha[size_t(x)] += drawing->getPixel(x, y).a / (255.0 * height);
        for (int x = 0; x < width; ++x)
        {
            const bool outside = float(x) < lowX - reach || float(x) > highX + reach;
            if (outside)
            {
                // An exact comparison with 0 is right here: a sum of zeros has no rounding, and a
                // single faint pixel must fail the test.
                ASSERT_EQ(columnAlpha[size_t(x)], 0.0) << "style " << c.style << " area " << c.area << " x " << x;
            }
        }
        // Inside the band, away from its edges, the crayon covers a good part of the paper.
        double inside = 0.0;
        int insideColumns = 0;
        for (int x = int(lowX + reach); x < int(highX - reach); ++x)
            inside += columnAlpha[size_t(x)], ++insideColumns;
        // If the reach is more than half the band's width, no column lies clear of both edges and
        // the coverage check is skipped. The mid-tone band is about 110 columns wide, so it needs
        // a reach below roughly 55.
        if (insideColumns > 0)
        {
            EXPECT_GT(inside / insideColumns, 0.2) << "style " << c.style << " area " << c.area;
        }

        // One crayon colour.
        const SxPixel expected = SxPixel::fromPacked(contePaletteColour(c.entry));
        for (const auto& s : conte->strokes)
            ASSERT_EQ(s.colour, contePaletteColour(c.entry));
        for (int y = 0; y < height; y += 3)
            for (int x = 0; x < width; x += 3)
            {
                const SxPixel p = drawing->getPixel(x, y);
                // Faint pixels are left out of the colour check; pixels at least about half opaque
                // must come within 6 levels of the crayon colour. The recorded strokes above must
                // match it exactly.
                if (p.a < 128)
                    continue;
                ASSERT_NEAR(p.r, expected.r, 6) << x << "," << y;
                ASSERT_NEAR(p.g, expected.g, 6) << x << "," << y;
                ASSERT_NEAR(p.b, expected.b, 6) << x << "," << y;
            }
        writePicturePng(
            *onCreamPaper(*drawing),
            outputFolder.getChildFile("conte_band_" + juce::String(c.style) + "_" + juce::String(c.area) + ".png"),
            false);
    }
}

TEST(ConteEffect, EachPatternLiesAlongTheShadeDirection)
{
    // All shadow: the band's own edge adds no direction of its own.
    ImageRef photo(new SxImageRgbaBytes(400, 400));
    // Grey 30 lies well inside the shadow band of 0 to 75, so the whole picture takes strokes.
    photo->fill(sxPackColour(255, 30, 30, 30));
    for (float direction : {5.497787f, 0.0f, 1.1f, 2.6f})
    {
        // Strokes are turned a quarter circle from the stored value. The default of 315 degrees
        // gives 405, which is a line at 45 degrees; 0 gives 90, 1.1 gives about 153 and 2.6 gives
        // about 59.
        const float along = direction + pi / 2.0f;
        for (int style : {conteCrosshatch, conteHatch, conteScribble, conteScumble})
        {
            auto conte = makeConte<RecordingConte>(style, 1);
            conte->shadeArea = conteShadows;
            conte->blendArea = 1.0f;
            conte->shadeDirection = direction;
            // Only the hatch picture is measured below, so the other styles just record their
            // strokes.
            conte->draw = style == conteHatch;
            // Strokes large enough that each hatching line is several pixels wide.
            ImageRef drawing = renderConte(*conte, *photo, 2.0f);
            // The checks below run once per stroke and would pass on an empty list, so a fair
            // number of strokes is required first.
            ASSERT_GT(conte->strokes.size(), 20u) << style;
            int crossing = 0;
            for (const auto& s : conte->strokes)
            {
                const float turn = s.orientation - along;
                switch (style)
                {
                case conteHatch:
                    ASSERT_FLOAT_EQ(s.orientation, along);
                    break;
                case conteCrosshatch:
                    // Half the strokes cross the others at right angles.
                    if (s.orientation != along)
                    {
                        // A crossing stroke has a quarter circle added to the main angle, which is
                        // direction + pi. A stroke that strays slightly from the main angle lands
                        // here too and fails, so no third angle can slip through.
                        ASSERT_FLOAT_EQ(s.orientation, direction + pi);
                        ++crossing;
                    }
                    break;
                case conteScribble:
                    // Scribble may turn by anything up to half a circle, which covers every line
                    // angle. The small slack absorbs rounding in the subtraction.
                    ASSERT_GE(turn, -1e-5f);
                    ASSERT_LT(turn, pi + 1e-5f);
                    break;
                default:
                    // Scumble stays within 45 degrees to either side of the main direction.
                    ASSERT_GE(turn, -pi / 4.0f - 1e-5f);
                    ASSERT_LT(turn, pi / 4.0f + 1e-5f);
                    break;
                }
            }
            if (style == conteCrosshatch)
            {
                // The share of crossing strokes must lie between 0.42 and 0.58.
                EXPECT_NEAR(double(crossing) / double(conte->strokes.size()), 0.5, 0.08);
            }
            if (style == conteHatch)
            {
                // The hatching seen in the picture runs along the strokes' turn.
                // The square grid the strokes sit on pulls oblique hatching up to 0.19 toward its
                // diagonals (measured: none at 45 and 90 degrees, 10 degrees at 59 and 153).
                EXPECT_LT(lineDifference(dominantLineDirection(*drawing), along), 0.25f) << direction;
                writePicturePng(
                    *onCreamPaper(*drawing),
                    outputFolder.getChildFile("conte_hatch_direction_" + juce::String(direction, 2) + ".png"), false);
            }
        }
    }
}

TEST(ConteEffect, PatternGridsAndTheReducedColourSource)
{
    // Crosshatch lays two strokes per cell of the hatch grid; scribble and scumble a denser grid.
    ImageRef photo = makeTestPhoto(400, 300);
    photo->fill(sxPackColour(255, 20, 20, 20)); // all shadow: every stroke kept
    auto count = [&](int style, bool smallBrushes)
    {
        auto conte = makeConte<RecordingConte>(style, 1);
        conte->draw = false;
        // The context is built here and not through renderConte, because the small-brush flag has
        // to be set before rendering.
        RenderContext context = contextFor(*photo);
        context.smallBrushes = smallBrushes;
        conte->renderIfNeeded(&context);
        return int(conte->strokes.size());
    };
    const int hatch = count(conteHatch, false), cross = count(conteCrosshatch, false);
    // The two counts can be compared directly because both styles share thickness factor, size
    // factor and atlas, and so the same grid.
    EXPECT_EQ(cross, 2 * hatch);

    // The expected grid of a pattern, from the same atlas.
    auto expectedCells = [&](int style)
    {
        auto conte = makeConte(style, 1);
        RenderContext context = contextFor(*photo);
        float density = conte->strokeThicknessFactor(), sizeFactor = 1, pressureFactor = 1, atlasScale = 1;
        float grainScale = 0.5f, grainStrength = 0.9f;
        // The grain image itself is not used; the call is needed because it replaces
        // grainStrength, which enters the density below.
        MaskRef grain(conte->getPaperGrain(grainScale, grainStrength));
        juce::String description;
        SpriteSheet sheet;
        sheet.load(conte->loadBrushAtlas(density, sizeFactor, pressureFactor, description, &context, atlasScale),
                   description, atlasScale);
        // With the default brush size of 0.25 this is 6.25 + 15 = 21.25 pixels at scale 1.
        // Scribble, with its size factor of 2, gets 42.5.
        const float size = (conte->brushSize * 25.0f + 15.0f) * context.renderScale * sizeFactor;
        const float extent = sheet.getSmallestFittedExtent(size, size) * contePatternSpacing(style);
        // A stronger grain or bristle setting packs the strokes more tightly. With grain strength
        // 0.85 and pressure factor 1, k is 1 plus 0.2125 times the bristle strength.
        const float k = conte->bristleStrength * pressureFactor * grainStrength * 0.25f + 1.0f;
        // Both counts are rounded down, and two more columns and rows are added below. An extent
        // of 20 with k and density at 1 gives 20 by 15, so 22 * 17 = 374 cells. Density acts on
        // both axes, so doubling it gives roughly four times the strokes.
        const int nx = int(400.0f / extent * k * density), ny = int(300.0f / extent * k * density);
        return (nx + 2) * (ny + 2);
    };
    // Equality also proves that no stroke was dropped, which holds because the photo is dark
    // throughout.
    EXPECT_EQ(hatch, expectedCells(conteHatch));
    EXPECT_EQ(count(conteScribble, false), expectedCells(conteScribble));
    EXPECT_EQ(count(conteScumble, false), expectedCells(conteScumble));
    EXPECT_FLOAT_EQ(contePatternSpacing(conteScribble), 0.5f * contePatternSpacing(conteHatch));
    // Small brushes sample the band at full size; the picture is all shadow either way.
    EXPECT_EQ(count(conteHatch, true), hatch);
}

TEST(ConteEffect, ThePureWhiteOfTheHighlightsGetsCoverageOnlyFromItsNeighbours)
{
    // 255 lies outside the highlight band [175, 255): a white picture draws nothing; a white square
    // inside a light grey one gets strokes from the blurred band around it.
    ImageRef white(new SxImageRgbaBytes(200, 160));
    white->fill(sxPackColour(255, 255, 255, 255));
    auto conte = makeConte<RecordingConte>(conteHatch, 3);
    // Entry 3 brings the mid tones, so the highlights have to be chosen explicitly.
    conte->shadeArea = conteHighlights;
    renderConte(*conte, *white);
    EXPECT_TRUE(conte->strokes.empty());

    ImageRef framed(new SxImageRgbaBytes(200, 160));
    framed->fill(sxPackColour(255, 200, 200, 200));
    // The white square covers 16 by 16 pixels around (100, 80), small enough for the blur to reach
    // its middle from every side.
    for (int y = 72; y < 88; ++y)
        for (int x = 92; x < 108; ++x)
            framed->setPixel(sxPackColour(255, 255, 255, 255), x, y);
    SxImageAlphaByte* mask = makeConteTonalMask(*framed, conteHighlights, 0.0f, 1.0f);
    // This pixel lies far from the square in plain grey 200, which is inside the band, so the blur
    // leaves it at full strength.
    EXPECT_EQ(mask->getLinePointer(10)[10], 255);
    const int centre = mask->getLinePointer(80)[100];
    EXPECT_GT(centre, 0) << "the blur of the band reaches in";
    EXPECT_LT(centre, 255);
    // The mask is held by a plain pointer here, so this reference has to be given back by hand;
    // the masks further down sit in a MaskRef that does it for them.
    mask->release();

    // The band's table, and the soft edge grows with the blend.
    int low = 0, high = 0;
    // The bands do not touch: greys between 75 and 100 and between 155 and 175 belong to none of
    // them and get coverage only through the soft edges.
    const int bands[3][2] = {{0, 75}, {100, 155}, {175, 255}};
    for (int area = 0; area < 3; ++area)
    {
        conteShadeBand(area, low, high);
        EXPECT_EQ(low, bands[area][0]);
        EXPECT_EQ(high, bands[area][1]);
    }
    ImageRef ramp = makeGreyRamp(512, 8);
    MaskRef sharp(makeConteTonalMask(*ramp, conteShadows, 0.0f, 1.0f));
    MaskRef soft(makeConteTonalMask(*ramp, conteShadows, 1.0f, 1.0f));
    // Counts the pixels of one row that are neither empty nor full. On the ramp the shadow band
    // ends near column 150, so the count measures how wide that edge has become.
    auto edgeWidth = [](const SxImageAlphaByte& m)
    {
        int partial = 0;
        for (int x = 0; x < m.width; ++x)
            partial += m.getLinePointer(4)[x] > 0 && m.getLinePointer(4)[x] < 255;
        return partial;
    };
    EXPECT_GT(edgeWidth(*sharp), 10) << "blend 0 still blurs at 10 pixels";
    EXPECT_GT(edgeWidth(*soft), 2 * edgeWidth(*sharp));
}

TEST(ConteEffect, GoldenConteDrawingsOfTheGeneratedPhoto)
{
    ImageRef photo = makeTestPhoto(480, 360);
    struct Case
    {
        int style;
        int entry;
        const char* name;
    } cases[] = {
        {conteFill, 1, "conte_fill"}, {conteCrosshatch, 2, "conte_crosshatch"}, {conteScumble, 1, "conte_scumble"}};
    for (const Case& c : cases)
    {
        auto conte = makeConte(c.style, c.entry, 21.0f);
        // The temporary drawing lives until the end of this statement, long enough to be laid on
        // the paper. The result is an image of its own.
        ImageRef picture = onCreamPaper(*renderConte(*conte, *photo));
        // The whole picture is saved before the comparison, so a failed run leaves something to
        // look at.
        writePicturePng(*picture, outputFolder.getChildFile(juce::String(c.name) + "_generated_photo.png"), false);
        // The comparison covers the middle half in each direction: columns 120 to 359 and rows 90
        // to 269 of the 480 by 360 picture.
        const juce::Image middle = picture->createJuceImage().getClippedImage({120, 90, 240, 180});
        EXPECT_TRUE(test_support::matchesGolden(middle, juce::String("layers/") + c.name, conteRendering)) << c.name;
    }
}

//==================================================================================================
// The sample photos, drawn on the paper layer as the application stacks them

class ConteOnPaper : public ::testing::TestWithParam<const char*>
{
};

TEST_P(ConteOnPaper, SamplePhotoDrawnInEachStyle)
{
    ImageRef photo = loadPhoto(GetParam(), samplePhotoSide);
    ASSERT_NE(photo, nullptr) << GetParam();
    // Sizes are scaled by the longer side relative to 1024 pixels, so a photo 768 pixels long gets
    // 0.75.
    const float scale = float(std::max(photo->width, photo->height)) / 1024.0f;
    const juce::String stem = photosFolder().getChildFile(GetParam()).getFileNameWithoutExtension();
    FakeOwner owner;
    // The owner gets a bare pointer to the photo, so the photo must stay alive for as long as the
    // layers use this owner.
    owner.source = photo.get();
    struct Style
    {
        int style;
        int entry;
        int area;
        const char* name;
    } styles[] = {{conteFill, 1, conteShadows, "fill"},
                  {conteCrosshatch, 2, conteShadows, "crosshatch"},
                  {conteHatch, 1, conteShadows, "hatch"},
                  {conteScribble, 2, conteMidTones, "scribble"},
                  {conteScumble, 1, conteMidTones, "scumble"}};
    for (const Style& s : styles)
    {
        // Each style gets a fresh stack, so its picture holds the paper and one conte layer, with
        // no strokes from the style before.
        PaperStack stack(*photo, scale);
        LayerManager& manager = stack.manager;
        CanvasEffectV2* paper = stack.paper;
        paper->layerCallback = &owner;
        paper->canvasStyle = 1;
        paper->canvasDepth = 0.15f;
        paper->canvasColor = sxPackColour(255, 242, 234, 216);
        paper->resetEdgePlacement(photo->width, photo->height);
        auto conte = makeConte(s.style, s.entry, 30.0f);
        conte->shadeArea = s.area;
        conte->blendArea = 0.5f;
        conte->layerCallback = &owner;
        // Ownership passes to the manager with the next call. The plain pointer is kept to read
        // the layer's results and is valid only while the stack of this round exists.
        ConteEffect* layer = conte.release();
        manager.appendLayer(layer);
        ImageRef drawn(manager.renderStack(nullptr, false, true));
        ASSERT_NE(drawn, nullptr);
        EXPECT_TRUE(layer->lastRenderResult.wasOk()) << layer->lastRenderResult.getErrorMessage();
        writePicturePng(*drawn, outputFolder.getChildFile("conte_" + stem + "_" + s.name + ".png"), false);

        // The crayon lies where the photo is dark (or mid-grey), the bare paper where it is light.
        double darkCover = 0, lightCover = 0;
        int dark = 0, light = 0;
        // Coverage is read from the layer's own image and not from the finished picture, where the
        // opaque paper would hide which pixels carry crayon.
        const SxImageRgbaBytes& strokes = *layer->effectImage;
        for (int y = 0; y < photo->height; y += 4)
            for (int x = 0; x < photo->width; x += 4)
            {
                const SxPixel p = photo->getPixel(x, y);
                const int grey = (p.r + p.g + p.b) / 3;
                const double cover = strokes.getPixel(x, y).a / 255.0;
                // The limits leave a wide gap: below 50 is well inside the shadow band and above
                // 200 is far from it. Greys in between count for neither side, since soft edges
                // and stroke size blur the border there.
                if (grey < 50)
                    darkCover += cover, ++dark;
                else if (grey > 200)
                    lightCover += cover, ++light;
            }
        // Photos with hardly any dark or light parts are not judged. With every fourth pixel taken
        // in both directions, 100 samples stand for about 1600 pixels.
        if (s.area == conteShadows && dark > 100 && light > 100)
        {
            // If light parts are covered to 0.1, dark parts need more than 0.35. The added 0.05
            // keeps an almost empty drawing from passing when the light parts have no crayon at
            // all.
            EXPECT_GT(darkCover / dark, 3.0 * (lightCover / light) + 0.05) << s.name;
        }
    }
}

// GoogleTest accepts only letters, digits and underscores in these names, so hyphens are replaced
// and the extension is dropped. The names must also differ, so two sample photos may not share a
// stem.
INSTANTIATE_TEST_SUITE_P(
    SamplePhotos, ConteOnPaper, ::testing::ValuesIn(samplePhotoNames),
    [](const auto& info)
    { return photosFolder().getChildFile(info.param).getFileNameWithoutExtension().replace("-", "_").toStdString(); });
