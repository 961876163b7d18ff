// The chalk family's further media: Charcoal, Pencil, Colored Pencil, Crayon and the Fill Brush.
// Their identities and registry entries, the brush, paper and stroke hooks each one changes, their
// random starts, keys and panels, renders of a generated photo (repeatable, covering, like the
// photo, one colour for the single-colour media), the Fill Brush painted in, and the sample photos
// drawn on paper in every medium.
#include "foundation/SxContentBundle.h"
#include "foundation/SxPropertySet.h"
#include "imaging/SxBoxBlur.h"
#include "imaging/SxRandom.h"
#include "layers/CanvasEffectV2.h"
#include "layers/ChalkSmudgeEffect.h"
#include "layers/CharcoalEffect.h"
#include "layers/ColoredPencilEffect.h"
#include "layers/ConteEffect.h"
#include "layers/CrayonEffect.h"
#include "layers/GraphitePencilEffect.h"
#include "tests/foundation/TestAppDelegate.h"
#include "tests/imaging/ContactSheet.h"
#include "tests/layers/EffectTestProgram.h"
#include "tests/layers/LayerTestSupport.h"
#include "tests/layers/MediaTestSupport.h"
#include "tests/strokes/StrokesTestSupport.h"
#include "tests/support/GoldenImages.h"
#include "tests/support/MaskComparison.h"
#include "tests/support/WidgetTestWindow.h"
#include "widgets/SxColorPicker.h"
#include "widgets/SxLabel.h"
#include "widgets/SxLabelSegmentController.h"
#include "widgets/SxSlider.h"
#include "widgets/SxTabControllers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

using namespace media_test;

namespace
{
// The product's names, so that the effects find the product's content bundle beside the tests.
/** A drawing passes through the GPU several times (direction field, strokes, paper), so a rounding
    step there can move a stroke's edge by a pixel. */
constexpr test_support::GoldenTolerance mediumRendering{"mediumRendering", 6, 0.01};

/** A new layer of a chalk-family class, by its class name. */
std::unique_ptr<ChalkEffect> makeMedium(const juce::String& className)
{
    if (className == "CharcoalEffect")
        return std::make_unique<CharcoalEffect>();
    if (className == "ColoredPencilEffect")
        return std::make_unique<ColoredPencilEffect>();
    if (className == "GraphitePencilEffect")
        return std::make_unique<GraphitePencilEffect>();
    if (className == "CrayonEffect")
        return std::make_unique<CrayonEffect>();
    if (className == "ChalkSmudgeEffect")
        return std::make_unique<ChalkSmudgeEffect>();
    if (className == "ConteEffect")
        return std::make_unique<ConteEffect>();
    // A plain chalk layer is also the answer to an unknown name, so a misspelt class name in a
    // table does not fail here but shows up in the checks of the caller.
    return std::make_unique<ChalkEffect>();
}

/** The medium with fixed values: its defaults, no artistic finish, no colour enhance, a seed. */
std::unique_ptr<ChalkEffect> makeFixedMedium(const juce::String& className, float seed)
{
    // The values are set after construction because a new layer starts with random finish values.
    // Left as they are, two layers with the same seed could render differently.
    auto medium = makeMedium(className);
    medium->overlayStrength = 0.0f;
    medium->saturation = 0.0f;
    medium->seed = seed;
    return medium;
}

// The Fill Brush is left out because it shows nothing until it is painted in, so the coverage and
// likeness checks would fail for it. The order here is also the order of the tiles on the photo
// sheets.
const char* const drawnMedia[] = {"CharcoalEffect", "GraphitePencilEffect", "ColoredPencilEffect", "CrayonEffect"};

// Goes by the class, not by the current look, so it gives the expected result even after a test
// has changed effectStyleType. The Fill Brush changes look within one class and is judged by
// isSingleColourStyle instead.
bool isSingleColour(const juce::String& className)
{
    return className == "CharcoalEffect" || className == "GraphitePencilEffect";
}

// Rows of a panel fade, so a component can still be visible while its alpha has reached zero. Both
// are tested, and a null pointer counts as not shown.
bool isShown(juce::Component* component)
{
    return component != nullptr && component->isVisible() && component->getAlpha() > 0.0f;
}

/** Correlation of the luminance of the drawing and of the photo, both blurred past the strokes. */
double toneLikeness(const SxImageRgbaBytes& picture, const SxImageRgbaBytes& photo)
{
    // The radius grows with the picture: a longer side of 480 gives 8 pixels. The clones below
    // only provide output pictures of the right size, because the blur reads from the originals.
    const float radius = float(std::max(photo.width, photo.height)) / 60.0f;
    ImageRef blurredDrawing(picture.clone()), blurredPhoto(photo.clone());
    boxBlurRgbaFractional(picture, *blurredDrawing, radius);
    boxBlurRgbaFractional(photo, *blurredPhoto, radius);
    return correlation(luminance(*blurredDrawing), luminance(*blurredPhoto));
}

/** Share of well-covered pixels (alpha >= 128, every 3rd pixel) for which `test` holds. */
double shareOfCovered(const SxImageRgbaBytes& drawing, const std::function<bool(const SxPixel&)>& test,
                      size_t* coveredCount = nullptr)
{
    // With no covered pixel the share is 0. A check for more than some share then fails as it
    // should, but a check for less than one passes, so such a caller needs a separate coverage
    // check or the count.
    size_t covered = 0, passing = 0;
    for (int y = 0; y < drawing.height; y += 3)
        for (int x = 0; x < drawing.width; x += 3)
        {
            const SxPixel p = drawing.getPixel(x, y);
            if (p.a < 128)
                continue;
            ++covered;
            passing += test(p) ? 1 : 0;
        }
    if (coveredCount != nullptr)
        *coveredCount = covered;
    return covered == 0 ? 0.0 : double(passing) / double(covered);
}

/** Pixels whose alpha is above the threshold. */
int countAlphaAbove(const SxImageRgbaBytes& image, int threshold)
{
    // The comparison is strict: threshold 0 counts every pixel that is not fully transparent, and
    // 63 counts those from 64 up, about a quarter of full cover.
    int count = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            count += image.getPixel(x, y).a > threshold ? 1 : 0;
    return count;
}

// Measures the spread between the strongest and weakest channel: (34, 34, 34) has 0 and passes,
// while (40, 30, 90) has 60 and fails. The bytes widen to int before the subtraction, so nothing
// wraps.
bool nearlyGrey(const SxPixel& p)
{
    return std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}) <= 12;
}
} // namespace

//==================================================================================================
// Identity, hooks and starting values

TEST(ChalkMedia, ClassesTypesAndLooksAndTheRegistryMakesEachByClassName)
{
    struct Case
    {
        const char* className;
        const char* typeName;
        int effectStyleType;
        bool initialFill;
    } cases[] = {{"CharcoalEffect", "Charcoal", 1, true},
                 {"ColoredPencilEffect", "Colored Pencil", 0, true},
                 {"GraphitePencilEffect", "Pencil", 1, true},
                 {"CrayonEffect", "Crayon", 0, true},
                 {"ChalkSmudgeEffect", "Fill Brush", 0, false}};
    // The registry is shared by the whole process. It is emptied first so that only the prototypes
    // made here can answer the lookups below.
    clearLayerRegistries();
    // Owns the prototypes while the registry knows them by address. Holding them through pointers
    // matters: when the vector grows, the pointers move but the layers stay where they are.
    std::vector<std::unique_ptr<ChalkEffect>> prototypes;
    for (const Case& c : cases)
    {
        prototypes.push_back(makeMedium(c.className));
        ChalkEffect& prototype = *prototypes.back();
        EXPECT_EQ(layerClassName(prototype), c.className);
        EXPECT_EQ(prototype.getTypeName(), c.typeName);
        EXPECT_EQ(prototype.effectStyleType, c.effectStyleType) << c.className;
        EXPECT_EQ(prototype.initialFill, c.initialFill) << c.className;
        // The chalk defaults apply to every medium's stroke values.
        EXPECT_FLOAT_EQ(prototype.brushSize, 0.25f);
        EXPECT_EQ(prototype.brushStyle, 0);
        EXPECT_EQ(prototype.charcoalColor, sxPackColour(255, 34, 34, 34));
        registerLayerPrototype(&prototype);
    }
    for (const Case& c : cases)
    {
        // Works by the name alone and hands back a new layer, which the caller owns.
        std::unique_ptr<Layer> made(createLayerByClassName(c.className));
        ASSERT_NE(made, nullptr) << c.className;
        EXPECT_EQ(layerClassName(*made), c.className);
        EXPECT_EQ(made->getTypeName(), c.typeName);
        auto* medium = dynamic_cast<ChalkEffect*>(made.get());
        ASSERT_NE(medium, nullptr);
        // The created layer is checked as well as the prototype, since a class could be made under
        // the right name and still start in another look.
        EXPECT_EQ(medium->effectStyleType, c.effectStyleType);
    }
    // The pencil is a coloured pencil: it keeps the pencil style and the pencil brushes.
    std::unique_ptr<Layer> pencil(createLayerByClassName("GraphitePencilEffect"));
    EXPECT_NE(dynamic_cast<ColoredPencilEffect*>(pencil.get()), nullptr);
    // Empties the registry while the prototypes still exist, because they are destroyed at the end
    // of this test and a later test must not find their addresses.
    clearLayerRegistries();
}

TEST(ChalkMedia, StrokeFactorsFollowMediumDrawTypeAndPencilStyle)
{
    // Each row sets one draw type and pencil style and expects the factors the layer applies to a
    // stroke. Rough matters for Detail only: draw type 1 with style 1 gives 1.45 and double width,
    // while draw type 0 with the same style keeps 0.85.
    struct Case
    {
        const char* className;
        int drawType;
        int brushStyle;
        float thickness;   // with brushThickness 0.5
        float widthFactor; //
        // The two ends of the pressure curve. The crayon lifts the low end to 0.8, so even its
        // lightest stroke presses hard, while the other media in the table leave 0 and 1 as they
        // are.
        float pressureAt0; // strokePressure(0)
        float pressureAt1; // strokePressure(1)
    } cases[] = {
        {"ColoredPencilEffect", 0, 1, 0.85f, 1.0f, 0.0f, 1.0f},  // Fill ignores the rough pencil
        {"ColoredPencilEffect", 2, 1, 1.35f, 1.0f, 0.0f, 1.0f},  // Shade: chalk's factor
        {"ColoredPencilEffect", 1, 0, 0.85f, 1.0f, 0.0f, 1.0f},  // accurate Detail
        {"ColoredPencilEffect", 1, 1, 1.45f, 2.0f, 0.0f, 1.0f},  // rough Detail
        {"GraphitePencilEffect", 1, 1, 1.45f, 2.0f, 0.0f, 1.0f}, //
        {"CrayonEffect", 0, 0, 1.0f, 1.65f, 0.8f, 1.0f},         //
        {"CrayonEffect", 1, 0, 1.0f, 1.65f, 0.8f, 1.0f},         // the same for every draw type
        {"CrayonEffect", 2, 0, 1.0f, 1.65f, 0.8f, 1.0f},         //
        {"ChalkSmudgeEffect", 0, 0, 1.05f, 1.0f, 0.0f, 1.0f},    //
        {"ChalkSmudgeEffect", 2, 0, 1.05f, 1.0f, 0.0f, 1.0f},    //
        {"CharcoalEffect", 2, 0, 1.35f, 1.0f, 0.0f, 1.0f},       // chalk's
        {"CharcoalEffect", 0, 0, 0.85f, 1.0f, 0.0f, 1.0f},       //
    };
    for (const Case& c : cases)
    {
        auto medium = makeMedium(c.className);
        medium->brushThickness = 0.5f;
        medium->drawType = c.drawType;
        medium->brushStyle = c.brushStyle;
        // The assertions are shared by all rows, so the label is what tells which row failed.
        const juce::String label = juce::String(c.className) + " draw type " + juce::String(c.drawType) + " style " +
                                   juce::String(c.brushStyle);
        EXPECT_NEAR(medium->strokeThicknessFactor(), c.thickness, 1e-6f) << label;
        EXPECT_FLOAT_EQ(medium->strokeWidthFactor(), c.widthFactor) << label;
        EXPECT_FLOAT_EQ(medium->strokePressure(0.0f), c.pressureAt0) << label;
        EXPECT_FLOAT_EQ(medium->strokePressure(1.0f), c.pressureAt1) << label;
    }
    // The crayon's thickness spans 0.8 to 1.2.
    CrayonEffect crayon;
    // The ends agree with the table above: a thickness of 0.5 lies halfway between 0.8 and 1.2 and
    // gives the 1.0 of the crayon rows.
    crayon.brushThickness = 0.0f;
    EXPECT_FLOAT_EQ(crayon.strokeThicknessFactor(), 0.8f);
    crayon.brushThickness = 1.0f;
    EXPECT_FLOAT_EQ(crayon.strokeThicknessFactor(), 1.2f);
}

TEST(ChalkMedia, BrushAtlasesByMediumDrawTypeAndStyle)
{
    struct Case
    {
        const char* className;
        int drawType;
        // The column has two meanings because the Fill Brush varies by look and the other media by
        // brush style. The branch in the loop below writes it to the matching field.
        int style; // brushStyle, or effectStyleType for the Fill Brush
        bool smallBrushes;
        const char* atlas; // null: no atlas
        const char* description;
        // The coloured pencil raises the density to 1.1, and Detail takes a tenth off again: 1.1 *
        // 0.9 = 0.99. The row with style 2 has no brushes and keeps the 1.1.
        float density; // times the caller's
        float sizeFactor;
        float pressureFactor;
    } cases[] = {
        {"ColoredPencilEffect", 0, 1, false, "charcoal_brushes", "Charcoal_brushes_atlas", 1.1f, 1.0f, 0.85f},
        {"ColoredPencilEffect", 2, 0, false, "charcoal_brushes", "Charcoal_brushes_atlas", 1.1f, 1.0f, 0.85f},
        {"ColoredPencilEffect", 1, 0, false, "charcoal_brushes", "Charcoal_brushes_atlas", 0.99f, 1.0f, 0.85f},
        {"ColoredPencilEffect", 1, 1, false, "charcoal_detail_brushes", "Charcoal_detail_brushes_atlas", 0.99f, 1.5f,
         0.85f},
        {"ColoredPencilEffect", 1, 1, true, "charcoal_detail_brushes", "Charcoal_detail_brushes_atlas", 0.99f, 1.5f,
         0.85f},
        {"ColoredPencilEffect", 1, 2, false, nullptr, nullptr, 1.1f, 1.0f, 0.85f}, // a style the panel never offers
        {"GraphitePencilEffect", 1, 1, false, "charcoal_detail_brushes", "Charcoal_detail_brushes_atlas", 0.99f, 1.5f,
         0.85f},
        {"CrayonEffect", 0, 0, false, "charcoal_brushes", "Charcoal_brushes_atlas", 0.85f, 1.0f, 1.0f},
        {"CrayonEffect", 2, 2, false, "charcoal_brushes", "Charcoal_brushes_atlas", 0.85f, 1.0f, 1.0f},
        {"CrayonEffect", 0, 0, true, "charcoal_brushes", "Charcoal_brushes_atlas", 0.85f, 1.0f, 1.0f},
        {"CrayonEffect", 0, 3, false, nullptr, nullptr, 0.85f, 1.0f, 1.0f},
        {"ChalkSmudgeEffect", 0, 0, false, "charcoal_background_brushes", "Charcoal_background_brushes_atlas", 2.0f,
         2.25f, 1.0f},
        {"ChalkSmudgeEffect", 2, 3, false, "charcoal_background_brushes", "Charcoal_background_brushes_atlas", 2.0f,
         2.25f, 1.0f},
        {"ChalkSmudgeEffect", 1, 1, true, "charcoal_background_brushes", "Charcoal_background_brushes_atlas", 2.0f,
         2.25f, 1.0f},
        {"CharcoalEffect", 2, 0, false, "charcoal_diaganol_brushes", "Charcoal_diaganol_brushes_atlas", 1.0f, 1.0f,
         1.0f},
    };
    for (const Case& c : cases)
    {
        auto medium = makeMedium(c.className);
        medium->drawType = c.drawType;
        if (juce::String(c.className) == "ChalkSmudgeEffect")
            medium->effectStyleType = c.style;
        else
            medium->brushStyle = c.style;
        RenderContext context;
        context.smallBrushes = c.smallBrushes;
        // All factors start at 1, so the values read back are exactly what the medium contributes.
        // Another start would mix in the caller's share.
        float density = 1.0f, sizeFactor = 1.0f, pressureFactor = 1.0f, atlasScale = 1.0f;
        juce::String description;
        ImageRef atlas(medium->loadBrushAtlas(density, sizeFactor, pressureFactor, description, &context, atlasScale));
        const juce::String label = juce::String(c.className) + " draw type " + juce::String(c.drawType) + " style " +
                                   juce::String(c.style) + (c.smallBrushes ? " small" : "");
        EXPECT_NEAR(density, c.density, 1e-6f) << label;
        EXPECT_FLOAT_EQ(sizeFactor, c.sizeFactor) << label;
        EXPECT_FLOAT_EQ(pressureFactor, c.pressureFactor) << label;
        // The factors are checked before this point on purpose: a style without brushes returns no
        // atlas but is still expected to set density and pressure.
        if (c.atlas == nullptr)
        {
            EXPECT_EQ(atlas, nullptr) << label;
            continue;
        }
        ASSERT_NE(atlas, nullptr) << label;
        // The image from the bundle of the brush size, the rectangles always from the full-size set.
        ImageRef expected(loadBundleRgbaImage(c.smallBrushes ? "Charcoal_Small" : "Charcoal", c.atlas));
        ASSERT_NE(expected, nullptr) << label;
        EXPECT_TRUE(atlas->equals(*expected)) << label;
        juce::MemoryBlock block;
        ASSERT_TRUE(loadBundleEntryData("Charcoal", c.description, block));
        EXPECT_EQ(description, block.toString()) << label;
        // The small picture is used with rectangles measured on the full-size one, so the scale
        // has to bring them together: at 0.25 a rectangle that starts at 400 is found at 100.
        EXPECT_FLOAT_EQ(atlasScale, c.smallBrushes ? 0.25f : 1.0f) << label;
    }
}

TEST(ChalkMedia, PaperGrainsByMediumAndLook)
{
    struct Case
    {
        const char* className;
        int effectStyleType;
        const char* paper;
        // The preset 0.9 tells the outcomes apart: 0.9 means the strength is as the caller gave
        // it, 1.8 is twice that for the crayon, and 0.8 goes with the uneven charcoal paper.
        float strength; // the caller presets 0.9
    } cases[] = {
        {"ColoredPencilEffect", 0, "SketchPaper_t", 0.9f},   {"GraphitePencilEffect", 1, "SketchPaper_t", 0.9f},
        {"CrayonEffect", 0, "SketchPaper_t", 1.8f},          {"CharcoalEffect", 1, "Charcoal_Uneven_t", 0.8f},
        {"ChalkSmudgeEffect", 0, "Charcoal_Uneven_t", 0.8f}, {"ChalkSmudgeEffect", 1, "Charcoal_Uneven_t", 0.8f},
        {"ChalkSmudgeEffect", 2, "SketchPaper_t", 0.9f},     {"ChalkSmudgeEffect", 3, "SketchPaper_t", 0.9f}};
    for (const Case& c : cases)
    {
        auto medium = makeMedium(c.className);
        // Set for every row, though it matters most for the Fill Brush, whose paper changes with
        // the look: looks 0 and 1 take the charcoal paper, 2 and 3 the sketch paper.
        medium->effectStyleType = c.effectStyleType;
        // Both are passed by reference and changed by the call, so they are set anew for each row.
        // A value left from the row before would spoil the next result.
        float scale = 0.5f, strength = 0.9f;
        MaskRef grain(medium->getPaperGrain(scale, strength));
        const juce::String label = juce::String(c.className) + " look " + juce::String(c.effectStyleType);
        ASSERT_NE(grain, nullptr) << label;
        const SxOwned<SxImageAlphaByte> paper(loadBundleAlphaImageCached("Canvas", c.paper));
        ASSERT_NE(paper, nullptr) << c.paper;
        // Every render reads the grain: the process's decoded paper, not a 16-megabyte copy each time.
        EXPECT_EQ(grain.get(), paper.get()) << label;
        EXPECT_FLOAT_EQ(scale, 0.25f) << label;
        EXPECT_FLOAT_EQ(strength, c.strength) << label;
    }
}

TEST(ChalkMedia, RendersOfEveryMediumAndLookLeaveTheSharedPapersAsDecoded)
{
    ImageRef photo = makeTestPhoto(96, 72);
    struct Case
    {
        const char* className;
        int effectStyleType, drawType;
    } cases[] = {{"CharcoalEffect", 1, 0},      {"ChalkSmudgeEffect", 0, 1}, {"ChalkSmudgeEffect", 2, 2},
                 {"ColoredPencilEffect", 0, 1}, {"CrayonEffect", 0, 0},      {"ConteEffect", 0, 0},
                 {"ConteEffect", 0, 1},         {"ChalkEffect", 0, 2}};
    // After each render, not only at the end: two renders that each flip the same byte cancel out.
    const char* const papers[] = {"Charcoal_Uneven_t", "SketchPaper_t"};
    // The references come from the uncached loader. Comparing the cached paper with itself would
    // pass whatever a render had written into it.
    std::vector<MaskRef> decoded;
    for (const char* paper : papers)
    {
        decoded.emplace_back(loadBundleAlphaImage("Canvas", paper));
        ASSERT_NE(decoded.back(), nullptr) << paper;
    }
    // The rows mix media, looks and draw types so that both papers are in use, and the Conte and
    // plain chalk layers are included because they share the same cached papers.
    for (const Case& c : cases)
    {
        auto medium = makeFixedMedium(c.className, 3.0f);
        medium->effectStyleType = c.effectStyleType;
        medium->drawType = c.drawType;
        RenderContext context = contextFor(*photo);
        const juce::String label = juce::String(c.className) + " look " + juce::String(c.effectStyleType) +
                                   " draw type " + juce::String(c.drawType);
        ASSERT_NE(medium->renderIfNeeded(&context), nullptr) << label;
        for (size_t i = 0; i < decoded.size(); ++i)
        {
            // Fetched again after each render, as the next layer would get it, and compared with
            // the reference decoded before the first render.
            const SxOwned<SxImageAlphaByte> shared(loadBundleAlphaImageCached("Canvas", papers[i]));
            ASSERT_NE(shared, nullptr) << papers[i];
            EXPECT_TRUE(sameMask(*shared, *decoded[i])) << papers[i] << " after " << label;
        }
    }
}

TEST(ChalkMedia, SingleColourTintFollowsTheLook)
{
    ImageRef photo = makeTestPhoto(64, 48);
    RenderContext context = contextFor(*photo);
    // The Fill Brush tints its charcoal and pencil looks exactly as a single-colour chalk layer.
    ChalkEffect chalk;
    chalk.saturation = 0.0f;
    chalk.effectStyleType = 1;
    chalk.charcoalColor = sxPackColour(255, 120, 40, 20);
    ImageRef tinted(photo->clone());
    chalk.applyStyleTint(&context, tinted.get());
    // The tint has to change the photo. If it did not, the tinted and untouched pictures would be
    // the same and the comparisons below could not tell the two outcomes apart.
    ASSERT_FALSE(tinted->equals(*photo));
    for (int look = 0; look < 4; ++look)
    {
        ChalkSmudgeEffect fill;
        fill.saturation = 0.0f;
        fill.effectStyleType = look;
        fill.charcoalColor = chalk.charcoalColor;
        ImageRef image(photo->clone());
        fill.applyStyleTint(&context, image.get());
        // There are just two allowed results for a look: the chalk layer's tint, pixel for pixel,
        // or the photo untouched.
        EXPECT_TRUE(image->equals(ChalkSmudgeEffect::isSingleColourStyle(look) ? *tinted : *photo)) << "look " << look;
    }
    // The media tint in their single-colour look only.
    for (const char* className : drawnMedia)
    {
        auto medium = makeMedium(className);
        medium->saturation = 0.0f;
        medium->charcoalColor = chalk.charcoalColor;
        ImageRef image(photo->clone());
        medium->applyStyleTint(&context, image.get());
        // Together with the next check this rules out anything in between. A partly tinted picture
        // equals neither reference, so it fails the first check for charcoal and pencil and the
        // second for the other two.
        EXPECT_EQ(image->equals(*tinted), isSingleColour(className)) << className;
        EXPECT_EQ(image->equals(*photo), !isSingleColour(className)) << className;
    }
}

TEST(ChalkMedia, RandomStartsOfPencilCrayonAndFillBrush)
{
    struct Range
    {
        // A pointer to a member names the field without a layer, so one table can be checked
        // against any number of layers through `medium.*field`.
        float ChalkEffect::*field;
        float low, high;
    };
    const Range pencilRanges[] = {
        {&ChalkEffect::brushSize, 0.15f, 0.35f},  {&ChalkEffect::brushThickness, 0.65f, 0.9f},
        {&ChalkEffect::variation, 0.25f, 0.6f},   {&ChalkEffect::bristleStrength, 0.75f, 1.0f},
        {&ChalkEffect::seed, 0.0f, 100.0f},       {&ChalkEffect::backgroundStrength, 0.65f, 1.0f},
        {&ChalkEffect::outlineSize, 0.25f, 0.75f}};
    // Differs from the pencil's table in brush size, thickness and bristle strength, and it has a
    // row for the spill, which the pencils do not draw.
    const Range chalkRanges[] = {
        {&ChalkEffect::brushSize, 0.25f, 0.6f},    {&ChalkEffect::brushThickness, 0.5f, 1.0f},
        {&ChalkEffect::variation, 0.25f, 0.6f},    {&ChalkEffect::bristleStrength, 0.25f, 1.0f},
        {&ChalkEffect::seed, 0.0f, 100.0f},        {&ChalkEffect::backgroundStrength, 0.65f, 1.0f},
        {&ChalkEffect::outlineSize, 0.25f, 0.75f}, {&ChalkEffect::spill, 0.2f, 0.7f}};
    auto expectWithin = [](ChalkEffect& medium, const Range* ranges, size_t count, const char* what)
    {
        for (size_t i = 0; i < count; ++i)
        {
            const float value = medium.*(ranges[i].field);
            EXPECT_GE(value, ranges[i].low) << what << " value " << i;
            EXPECT_LE(value, ranges[i].high) << what << " value " << i;
        }
    };
    // Start at the opposite ends, so the first brush size drawn replaces both.
    float smallestPencil = 1.0f, largestPencil = 0.0f;
    for (int i = 0; i < 100; ++i)
    {
        // The coloured pencil leaves the spill alone; the pencil draws the same random start.
        for (const char* className : {"ColoredPencilEffect", "GraphitePencilEffect"})
        {
            auto pencil = makeMedium(className);
            // The value lies below the 0.2 to 0.7 that the chalk start draws for the spill, so a
            // pencil that drew it too would be noticed.
            pencil->spill = 0.123f;
            pencil->randomizeDefaults();
            expectWithin(*pencil, pencilRanges, std::size(pencilRanges), className);
            EXPECT_FLOAT_EQ(pencil->spill, 0.123f);
            smallestPencil = std::min(smallestPencil, pencil->brushSize);
            largestPencil = std::max(largestPencil, pencil->brushSize);
        }
        CrayonEffect crayon;
        crayon.randomizeDefaults();
        expectWithin(crayon, chalkRanges, std::size(chalkRanges), "crayon");
        // Resetting the Fill Brush draws random stroke values, not the chalk defaults.
        ChalkSmudgeEffect fill;
        fill.resetToDefaults();
        expectWithin(fill, chalkRanges, std::size(chalkRanges), "fill brush");
    }
    // Staying within the range is not enough, since a fixed 0.25 would do that too. The 200 pencil
    // starts must also reach the lowest and highest quarter of 0.15 to 0.35, which an even spread
    // practically cannot miss.
    EXPECT_LT(smallestPencil, 0.2f);
    EXPECT_GT(largestPencil, 0.3f);
    // A reset chalk-family medium other than the Fill Brush is back at the chalk defaults.
    ColoredPencilEffect pencil;
    // Moves the values away from the defaults first, so that the reset has something to undo. The
    // brush style is changed by hand because the random start is not checked for it.
    pencil.randomizeDefaults();
    pencil.brushStyle = 1;
    pencil.resetToDefaults();
    EXPECT_FLOAT_EQ(pencil.brushSize, 0.25f);
    EXPECT_FLOAT_EQ(pencil.backgroundStrength, 0.0f);
    EXPECT_EQ(pencil.brushStyle, 0);
}

TEST(ChalkMedia, ResettingTheStackKeepsCharcoalAndPencilInOneColour)
{
    // Resetting every layer must not turn a Charcoal or Pencil layer into the many-coloured look
    // while it keeps its name.
    LayerManager manager;
    // Borrowed pointers for the checks after the reset. The layers are released to the manager, so
    // these are valid only as long as it lives and must not be deleted here.
    std::vector<ChalkEffect*> media;
    for (const char* className : drawnMedia)
    {
        media.push_back(makeMedium(className).release());
        // The value 2 is neither of the two expected results, so a reset that skips the look fails
        // for single-colour and many-coloured media alike.
        media.back()->effectStyleType = 2;
        media.back()->brushSize = 0.9f;
        manager.appendLayer(media.back());
    }
    manager.resetAllLayers();
    for (ChalkEffect* medium : media)
    {
        EXPECT_EQ(medium->effectStyleType, isSingleColour(layerClassName(*medium)) ? 1 : 0)
            << layerClassName(*medium).toStdString();
        EXPECT_FLOAT_EQ(medium->brushSize, 0.25f);
    }
}

TEST(ChalkMedia, AStyleWithoutBrushesDrawsNothingAndRendersCleanly)
{
    // Stored styles the panels never offer: the coloured pencil's Detail and the crayon have no
    // brushes for them, so the layer shows nothing rather than failing.
    ImageRef photo = makeTestPhoto(160, 120);
    // The styles lie on both sides of the valid range: -1 below it, 2 and 3 just above. The
    // pencils use draw type 1 because only their Detail chooses brushes by style.
    struct Case
    {
        const char* className;
        int drawType;
        int brushStyle;
    } cases[] = {{"ColoredPencilEffect", 1, 2}, {"GraphitePencilEffect", 1, -1}, {"CrayonEffect", 0, 3}};
    for (const Case& c : cases)
    {
        auto medium = makeFixedMedium(c.className, 1.0f);
        medium->drawType = c.drawType;
        medium->brushStyle = c.brushStyle;
        RenderContext context = contextFor(*photo);
        SxImageRgbaBytes* output = medium->renderIfNeeded(&context);
        // An empty result is a transparent picture, not a null pointer, so code that uses the
        // output needs no special case for a medium without brushes.
        ASSERT_NE(output, nullptr) << c.className;
        EXPECT_EQ(countAlphaAbove(*output, 0), 0) << c.className;
        EXPECT_TRUE(medium->lastRenderResult.wasOk()) << c.className;
    }
}

TEST(ChalkMedia, KeysRoundTripAndTheCrayonSavesChalksKeys)
{
    // Gives each stored field a value that can be told from a new layer's where the defaults are
    // known: brush size 0.3125 instead of 0.25, for example. The look is left out, so each medium
    // keeps its own unless the caller sets one.
    auto setValues = [](ChalkEffect& medium)
    {
        medium.drawType = 1;
        medium.seed = 41.5f;
        medium.brushSize = 0.3125f;
        medium.brushThickness = 0.6f;
        medium.brushStyle = 1;
        medium.variation = 0.45f;
        medium.strokeColorShift = 0.2f;
        medium.bristleStrength = 0.9f;
        medium.backgroundStrength = 0.7f;
        medium.charcoalColor = sxPackColour(200, 10, 120, 230);
        medium.outlineSize = 0.55f;
        medium.spill = 0.4f;
        medium.saturation = 0.25f;
        medium.overlayStrength = 0.3f;
        medium.initialFill = false;
    };
    for (const char* className :
         {"CharcoalEffect", "ColoredPencilEffect", "GraphitePencilEffect", "CrayonEffect", "ChalkSmudgeEffect"})
    {
        auto medium = makeMedium(className);
        setValues(*medium);
        // The Fill Brush starts at look 0, which is also what loading gives when the key is
        // absent. Look 3 makes a lost key visible.
        medium->effectStyleType = juce::String(className) == "ChalkSmudgeEffect" ? 3 : medium->effectStyleType;
        SxPropertySet saved;
        medium->saveToPropertySet(saved, {});
        // The receiving layer is made by the saved one, so it has the same class and its own
        // starting values, which the load has to replace.
        std::unique_ptr<Layer> loaded(medium->createInstance());
        loaded->loadFromPropertySet(saved, {});
        // The cast to a reference throws if the new layer is not of the chalk family, so the
        // checks below never run on a wrong type.
        auto& again = dynamic_cast<ChalkEffect&>(*loaded);
        EXPECT_EQ(again.effectStyleType, medium->effectStyleType) << className;
        EXPECT_EQ(again.brushStyle, 1) << className;
        EXPECT_EQ(again.charcoalColor, medium->charcoalColor) << className;
        EXPECT_FALSE(again.initialFill) << className;
        SxPropertySet resaved;
        again.saveToPropertySet(resaved, {});
        // Comparing the two saved texts covers the keys that are not checked one by one above, and
        // also finds a key that is written but not read back.
        EXPECT_EQ(resaved.createXml()->toString(), saved.createXml()->toString()) << className;
    }

    // The crayon adds no key: with the same values its set is a chalk layer's.
    CrayonEffect crayon;
    ChalkEffect chalk;
    setValues(crayon);
    setValues(chalk);
    // The overlay name is not among the values set above and may differ between two new layers, so
    // it is copied. Otherwise the two sets could differ for a reason that has nothing to do with
    // the crayon.
    chalk.overlayTextureFileName = crayon.overlayTextureFileName;
    SxPropertySet crayonSet, chalkSet;
    crayon.saveToPropertySet(crayonSet, {});
    chalk.saveToPropertySet(chalkSet, {});
    EXPECT_EQ(crayonSet.createXml()->toString(), chalkSet.createXml()->toString());

    // A charcoal layer stored without its look loads the chalk look but stays a charcoal layer.
    CharcoalEffect charcoal;
    SxPropertySet withoutLook;
    charcoal.saveToPropertySet(withoutLook, {});
    withoutLook.removeValue("effectStyleType");
    CharcoalEffect reloaded;
    reloaded.loadFromPropertySet(withoutLook, {});
    // The missing key gives 0 although a new charcoal layer starts at 1: loading uses its own
    // default for the look and does not keep the value of the constructor.
    EXPECT_EQ(reloaded.effectStyleType, 0);
    EXPECT_EQ(reloaded.getTypeName(), "Charcoal");
    EXPECT_EQ(layerClassName(reloaded), "CharcoalEffect");
}

//==================================================================================================
// Panels

TEST(ChalkMedia, PencilPanelsShowThePencilStyleForDetailOnly)
{
    // Declared before the layers, because a layer still reports to its owner while it is being
    // destroyed.
    FakeOwner owner;
    // The shared settings belong to the whole process, so they are saved here and put back at the
    // end. The links are switched off so that the panel shows the layer's own values and not the
    // shared ones.
    const MediaEffectShared savedShared = StudioBaseEffect::shared();
    StudioBaseEffect::shared().artisticFinishLinked = false;
    StudioBaseEffect::shared().colorEnhanceLinked = false;
    for (const char* className : {"ColoredPencilEffect", "GraphitePencilEffect"})
    {
        auto made = makeMedium(className);
        auto& pencil = dynamic_cast<ColoredPencilEffect&>(*made);
        pencil.layerCallback = &owner;
        // Fixed finish values: a new layer starts with random ones.
        pencil.saturation = 0.2f;
        pencil.overlayStrength = 0.3f;
        pencil.overlayTextureFileName = "Artistic_01";
        // Comes after the values and the owner are set, so the controls are built from fixed
        // values and the picture compared below stays the same from run to run.
        pencil.buildControlPanel();
        ASSERT_FALSE(pencil.tabPages.empty());
        SxMainTabComponent& page = *pencil.tabPages[0];
        page.setBounds(0, 0, 256, 900);
        page.resizeParts();
        auto* style = pencil.pencilStyleSegmentController.getComponent();
        ASSERT_NE(style, nullptr) << className;
        EXPECT_EQ(findById(page, "pencilStyleSegmentController"), style);
        EXPECT_EQ(style->getLabel()->getText(), "Pencil Style");
        EXPECT_EQ(style->getSegmentsAsList(), "Accurate,Rough");
        // The colour picker is built only for the pencil with a single colour. The coloured pencil
        // takes its colours from the photo and gets no picker.
        EXPECT_EQ(pencil.mediaColorPicker != nullptr, isSingleColour(className)) << className;
        EXPECT_FALSE(isShown(style)) << "Fill strokes have no pencil style";

        // Rough: the control writes brushStyle; Detail shows it right under the outline size.
        style->segmentChanged(1, style->getSegmentController());
        EXPECT_EQ(pencil.brushStyle, 1);
        // Writing the field does not tell the panel anything. updateControls is what shows or
        // hides the rows for the new draw type.
        pencil.drawType = 1;
        pencil.updateControls();
        // The rows fade; on a loaded machine the fade can take longer than it says.
        ASSERT_NE(pencil.outlineSizeSlider, nullptr);
        // Runs the message loop until both rows are shown and the layout has come to rest, or ten
        // seconds have passed. It does not fail by itself, so the same conditions are checked
        // again afterwards.
        widgets_test::pumpUntil(
            [&] {
                return isShown(style) && isShown(pencil.outlineSizeSlider.getComponent()) &&
                       widgets_test::layoutSettled(page);
            },
            10000);
        EXPECT_TRUE(isShown(style)) << className;
        EXPECT_TRUE(isShown(pencil.outlineSizeSlider.getComponent()));
        // The next row of the stack, whose rows overlap by their 3-pixel negative spacing.
        EXPECT_GE(style->getY(), pencil.outlineSizeSlider->getBottom() - 3);
        EXPECT_LT(style->getY(), pencil.outlineSizeSlider->getBottom() + 10);
        if (juce::String(className) == "GraphitePencilEffect")
        {
            // The pencil's Detail panel as it was looked at: the colour beside the style, the pencil
            // style under the outline size.
            const juce::Image picture = paintPanelPage(page, 560);
            // The written picture is for looking at. The comparison with the stored one on the
            // next line decides whether the test passes.
            writePicturePng(SxImageRgbaBytes(picture), outputFolder.getChildFile("pencil_panel_detail.png"), false);
            EXPECT_TRUE(test_support::matchesGolden(picture, "layers/pencil_panel_detail",
                                                    test_support::golden::textRendering));
        }
        pencil.drawType = 0;
        pencil.updateControls();
        widgets_test::pumpUntil([&] { return !isShown(style) && widgets_test::layoutSettled(page); }, 10000);
        EXPECT_FALSE(isShown(style)) << className;
        pencil.clearControls();
        // The layer does not own its controls through this pointer: it turns null by itself or is
        // cleared when the panel goes, and code that keeps it must test for that.
        EXPECT_EQ(pencil.pencilStyleSegmentController, nullptr);
    }
    StudioBaseEffect::shared() = savedShared;
}

TEST(ChalkMedia, FillBrushPanelLooksColourAndEdgeCaption)
{
    FakeOwner owner;
    const MediaEffectShared savedShared = StudioBaseEffect::shared();
    StudioBaseEffect::shared().artisticFinishLinked = false;
    StudioBaseEffect::shared().colorEnhanceLinked = false;
    ChalkSmudgeEffect fill;
    fill.layerCallback = &owner;
    fill.saturation = 0.2f;
    fill.overlayStrength = 0.3f;
    fill.overlayTextureFileName = "Artistic_01";
    fill.buildControlPanel();
    ASSERT_FALSE(fill.tabPages.empty());
    SxMainTabComponent& page = *fill.tabPages[0];
    page.setBounds(0, 0, 256, 640);
    page.resizeParts();
    // The picture is taken only after the layout has settled, because a row caught during its fade
    // or move would differ from the stored picture.
    widgets_test::pumpUntil([&] { return widgets_test::layoutSettled(page); }, 10000);
    const juce::Image picture = paintPanelPage(page, 640);
    writePicturePng(SxImageRgbaBytes(picture), outputFolder.getChildFile("fill_brush_panel.png"), false);
    EXPECT_TRUE(test_support::matchesGolden(picture, "layers/fill_brush_panel", test_support::golden::textRendering));

    for (const char* id : {"layerOpacitySlider", "effectStyleSegmentController", "brushSizeSlider",
                           "brushThicknessSlider", "seedSlider", "colorEnhanceSlider", "strokeColorVariationSlider",
                           "bristleStrengthSlider", "artisticFinishStrengthSlider", "charcoalColorPicker"})
        EXPECT_NE(findById(page, id), nullptr) << id;
    // These controls belong to the other chalk media. The Fill Brush must leave them out, not just
    // hide them, so the search has to find nothing.
    for (const char* id : {"drawTypeSegmentController", "spillSlider", "outlineSizeSlider", "backgroundStrengthSlider"})
        EXPECT_EQ(findById(page, id), nullptr) << id;

    // The look control sits in the general extraControl slot, so it has to be cast back to its
    // real type before its segments can be read.
    auto* style = dynamic_cast<SxLabelSegmentController*>(fill.extraControl.getComponent());
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->getSegmentsAsList(), "1,2,3,4");
    ASSERT_NE(fill.charcoalColorPicker, nullptr);
    EXPECT_EQ(fill.charcoalColorPicker->getRight(), fill.charcoalColorPicker->getParentWidth());
    // The picker works directly on the layer's field through its address. The layer therefore has
    // to outlive the picker or clear its controls first.
    EXPECT_EQ(fill.charcoalColorPicker->getColourValue(), &fill.charcoalColor);
    EXPECT_EQ(fill.charcoalColorPicker->getShownColour(), SxColorPicker::unpackColour(fill.charcoalColor));
    fill.charcoalColor = sxPackColour(255, 200, 100, 50); // as a loaded layer's
    // The picker keeps the colour it shows apart from the field it points to. After the field is
    // changed from outside, the shown colour is old until updateControls runs.
    fill.updateControls();
    EXPECT_EQ(fill.charcoalColorPicker->getShownColour(), SxColorPicker::unpackColour(fill.charcoalColor));
    struct Case
    {
        int look;
        const char* caption;
        bool picker;
    } cases[] = {{0, "Style: Chalk", false},
                 {1, "Style: Charcoal", true},
                 {2, "Style: Colored Pencil", false},
                 {3, "Style: Pencil", true}};
    for (const Case& c : cases)
    {
        style->segmentChanged(c.look, style->getSegmentController()); // as a click: writes and reports
        EXPECT_EQ(fill.effectStyleType, c.look);
        EXPECT_EQ(style->getLabel()->getText(), c.caption);
        // The picker is hidden, not removed, for the looks in the photo's colours, so it comes
        // back when the user returns to look 1 or 3.
        EXPECT_EQ(fill.charcoalColorPicker->isVisible(), c.picker) << c.look;
    }
    ASSERT_NE(fill.artisticFinishStrengthSlider, nullptr);
    EXPECT_EQ(fill.artisticFinishStrengthSlider->getLabel()->getText(), "Artistic Edges");
    // The name for no overlay. With no artistic edge to name, the same slider gets the caption for
    // blending the plain edge.
    fill.overlayTextureFileName = "aNone";
    fill.updateControls();
    EXPECT_EQ(fill.artisticFinishStrengthSlider->getLabel()->getText(), "Edge Blend");
    // A linked finish names the edge by the linked overlay.
    StudioBaseEffect::shared().artisticFinishLinked = true;
    // The layer's own name is still "aNone", so the caption can change back only if it is taken
    // from the linked name.
    StudioBaseEffect::shared().linkedArtisticFinishFilename = "Artistic_02";
    fill.updateControls();
    EXPECT_EQ(fill.artisticFinishStrengthSlider->getLabel()->getText(), "Artistic Edges");
    StudioBaseEffect::shared() = savedShared;
    fill.clearControls();
    EXPECT_EQ(fill.charcoalColorPicker, nullptr);
    EXPECT_EQ(fill.extraControl, nullptr);
}

//==================================================================================================
// Renders

class ChalkMediaRender : public ::testing::TestWithParam<const char*>
{
};

TEST_P(ChalkMediaRender, DrawsTheGeneratedPhotoRepeatablyAndLikeIt)
{
    const juce::String className = GetParam();
    ImageRef photo = makeTestPhoto(480, 360);
    // Makes a new layer for each call, so no state passes from one render to the next. The output
    // belongs to the layer, which is gone when the lambda returns, so a clone is handed out.
    auto render = [&](float seed, uint32_t colour)
    {
        auto medium = makeFixedMedium(className, seed);
        medium->charcoalColor = colour;
        RenderContext context = contextFor(*photo);
        SxImageRgbaBytes* output = medium->renderIfNeeded(&context);
        // EXPECT is used because ASSERT returns without a value and cannot stand in a lambda that
        // returns a picture. The blank picture below lets the test go on to report the failure.
        EXPECT_NE(output, nullptr);
        EXPECT_TRUE(medium->lastRenderResult.wasOk()) << medium->lastRenderResult.getErrorMessage();
        return ImageRef(output != nullptr ? output->clone() : new SxImageRgbaBytes(480, 360));
    };
    const uint32_t grey = sxPackColour(255, 34, 34, 34);
    // Two seeds are needed: equal pictures alone would also come from a renderer that ignores the
    // seed.
    ImageRef first = render(12.0f, grey), again = render(12.0f, grey), other = render(13.0f, grey);
    EXPECT_TRUE(first->equals(*again)) << "the same seed draws the same strokes";
    EXPECT_FALSE(first->equals(*other));

    ImageRef picture = onPaper(*first);
    const juce::String stem = className.upToFirstOccurrenceOf("Effect", false, false).toLowerCase();
    writePicturePng(*picture, outputFolder.getChildFile("medium_" + stem + "_generated.png"), false);
    // The middle of the drawing as it was looked at.
    const juce::Image middle = picture->createJuceImage().getClippedImage({120, 90, 240, 180});
    EXPECT_TRUE(test_support::matchesGolden(middle, "layers/medium_" + stem + "_generated", mediumRendering));

    // Strokes cover most of the picture with paper between them, and follow its tones.
    const double covered = double(countAlphaAbove(*first, 63)) / (480.0 * 360.0);
    EXPECT_GT(covered, 0.4) << className;
    if (className != "CrayonEffect") // wax covers all but the deepest pits of the paper
    {
        EXPECT_LT(covered, 0.995) << className;
    }
    // Measured on the paper version, because the bare drawing is transparent between the strokes
    // and those gaps have no luminance of their own.
    const double likeness = toneLikeness(*picture, *photo);
    std::printf("%s: luminance correlation %.3f, covered %.3f\n", GetParam(), likeness, covered);
    EXPECT_GT(likeness, 0.9);

    if (!isSingleColour(className))
    {
        // The photo's colours: the warm sky stays warmer than the band is blue.
        const double warm = shareOfCovered(*first, [](const SxPixel& p) { return p.r >= p.b; });
        EXPECT_GT(warm, 0.5) << className;
        EXPECT_LT(shareOfCovered(*first, nearlyGrey), 0.5) << className;
        return;
    }
    // One colour: grey strokes in the default colour, blue ones in a blue.
    size_t count = 0;
    EXPECT_GT(shareOfCovered(*first, nearlyGrey, &count), 0.95) << className;
    // Every third pixel both ways gives 160 * 120 = 19200 samples. At least 2001 of them must be
    // well covered, or the share above would rest on too few strokes.
    EXPECT_GT(count, 2000u);
    ImageRef blue = render(12.0f, sxPackColour(255, 40, 30, 90));
    // The colour (40, 30, 90) has blue as its strongest channel, and tints of it should keep that
    // order. This also shows that the stroke colour is used and not a fixed grey.
    EXPECT_GT(shareOfCovered(*blue, [](const SxPixel& p) { return p.b > p.g && p.b > p.r; }), 0.9) << className;
}

TEST_P(ChalkMediaRender, DrawsTheSameStrokesWhateverRanBefore)
{
    const juce::String className = GetParam();
    ImageRef photo = makeTestPhoto(200, 150);
    for (int drawType : {0, 1, 2})
    {
        // Each render by a new layer after the shared generator was left in another state.
        auto render = [&](int sharedSeed, int& strokes)
        {
            auto medium = makeFixedMedium(className, 12.0f);
            medium->drawType = drawType;
            RenderContext context = contextFor(*photo);
            seedSharedRandom(sharedSeed);
            SxImageRgbaBytes* output = medium->renderIfNeeded(&context);
            // Read before the layer goes out of scope at the end of the lambda, and handed out by
            // reference because the return value is the picture.
            strokes = medium->lastStepTimes.spriteCount;
            return ImageRef(output != nullptr ? output->clone() : new SxImageRgbaBytes());
        };
        const juce::String label = className + " draw type " + juce::String(drawType);
        int first = 0, other = 0;
        ImageRef drawn = render(1, first), again = render(2, other);
        EXPECT_TRUE(drawn->equals(*again)) << label;
        // Two empty drawings would also be equal, so the comparison above means something only if
        // strokes were placed.
        EXPECT_GT(first, 0) << label;
        EXPECT_EQ(other, first) << label;
    }
}

INSTANTIATE_TEST_SUITE_P(Media, ChalkMediaRender, ::testing::ValuesIn(drawnMedia));

TEST(ChalkMedia, FillBrushShowsStrokesOnlyWherePaintedIn)
{
    ImageRef photo = makeTestPhoto(320, 240);
    RenderContext context = contextFor(*photo);
    // The application renders the region under each dab at once.
    struct RegionRenderingOwner : FakeOwner
    {
        // Must be filled before the first dab, because calling an empty std::function throws. It
        // is set later than the owner is made, since it needs the layer, which in turn needs the
        // owner.
        std::function<void(const SxRect&)> renderRegion;
        void renderRegionNow(const SxRect& region, bool) override { renderRegion(region); }
    } owner;
    owner.source = photo.get();
    auto fill = makeFixedMedium("ChalkSmudgeEffect", 4.0f); // after its owner: it reports to it when it goes
    owner.renderRegion = [&](const SxRect& region)
    {
        // Copies the full context and narrows only the update rectangle, so a dab is rendered with
        // the same settings as the whole picture and the original context stays fit for the full
        // renders.
        RenderContext regionContext = context;
        regionContext.updateRect = region;
        fill->renderIfNeeded(&regionContext);
    };
    fill->layerCallback = &owner;
    SxImageRgbaBytes* output = fill->renderIfNeeded(&context);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(countAlphaAbove(*output, 0), 0) << "a fresh Fill Brush leaves the picture unchanged";
    // Its strokes are there, waiting to be painted in.
    ASSERT_NE(fill->effectImage, nullptr);
    // More than 25600 of the 76800 pixels must be covered. Without strokes in the effect picture,
    // the empty output above would prove nothing about the mask.
    EXPECT_GT(countAlphaAbove(*fill->effectImage, 63), 320 * 240 / 3);

    // The user paints a stroke of the restore brush, 40 pixels wide, along the middle row.
    const MediaEffectShared savedShared = StudioBaseEffect::shared();
    StudioBaseEffect::shared().brushSize = 40.0f;
    StudioBaseEffect::shared().paintOnOpacity = 1.0f;
    // The tool exists only once its panel is built, and the brush size and opacity are set before
    // that.
    fill->buildToolPanel();
    ASSERT_NE(fill->brushOnTool, nullptr);
    owner.activateTool(fill->brushOnTool);
    fill->brushOnTool->setActive(true);
    PointList points(320, 240);
    // From 60 to 260 in steps of 8 makes 26 dabs. The step is much smaller than the 40-pixel
    // brush, so neighbouring dabs overlap into one band.
    for (float x = 60; x <= 260; x += 8)
    {
        points.add({x, 120});
        // Follows the order of a real stroke: each dab updates the picture at once through the
        // owner, and the collected points are handed over as a whole when the stroke ends.
        fill->dabPainted(fill->brushOnTool, x, 120, x, 120, nullptr, 1);
    }
    EXPECT_GT(output->getPixel(160, 120).a, 0) << "the live stroke already shows the drawing";
    EXPECT_EQ(output->getPixel(160, 30).a, 0);
    // Turns the live dabs into a stored stroke, which later full renders depend on. It must be
    // recorded as one that shows the drawing, not one that removes it.
    fill->strokeFinished(fill->brushOnTool, points);
    ASSERT_EQ(fill->maskStrokes.size(), 1u);
    EXPECT_FALSE(fill->maskStrokes[0].shouldRemove);
    StudioBaseEffect::shared() = savedShared;

    // A full render replays the stroke.
    fill->markDirty();
    output = fill->renderIfNeeded(&context);
    ASSERT_NE(output, nullptr);
    writePicturePng(*onPaper(*output), outputFolder.getChildFile("fill_brush_painted.png"), false);
    int inside = 0, outside = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
        {
            if (output->getPixel(x, y).a == 0)
                continue;
            // The band is the stroke widened by half the brush and 2 pixels of slack: 60 - 22 = 38
            // to 260 + 22 = 282 across, and 22 rows above and below row 120.
            const bool nearStroke = x >= 38 && x <= 282 && std::abs(y - 120) <= 22;
            (nearStroke ? inside : outside)++;
        }
    EXPECT_EQ(outside, 0);
    // The limit is 3000 pixels, well below the area of the band, because paper grain and gaps
    // between strokes leave some pixels empty.
    EXPECT_GT(inside, 200 * 30 / 2) << "most of the painted band shows strokes";
    // Under the middle of the band the output is the drawing itself (the dab's edge is soft).
    const SxPixel drawn = fill->effectImage->getPixel(160, 120), shown = output->getPixel(160, 120);
    EXPECT_NEAR(shown.a, drawn.a, 4);
    fill->clearControls();
}

TEST(ChalkMedia, FillBrushDrawsItsFourLooks)
{
    // What the brush paints in, for each look: chalk and coloured pencil in the photo's colours,
    // charcoal and pencil in tints of the stroke colour (here a blue).
    ImageRef photo = makeTestPhoto(240, 180);
    std::vector<SxImageRgbaBytes> tiles;
    for (int look = 0; look < 4; ++look)
    {
        auto fill = makeFixedMedium("ChalkSmudgeEffect", 9.0f);
        fill->effectStyleType = look;
        fill->charcoalColor = sxPackColour(255, 40, 30, 90);
        // Shows the drawing over the whole picture without painting, so the test can judge the
        // look alone, apart from the mask strokes.
        fill->initialFill = true; // painted in everywhere
        RenderContext context = contextFor(*photo);
        SxImageRgbaBytes* output = fill->renderIfNeeded(&context);
        ASSERT_NE(output, nullptr);
        EXPECT_TRUE(fill->lastRenderResult.wasOk());
        EXPECT_GT(double(countAlphaAbove(*output, 63)) / (240.0 * 180.0), 0.6) << "look " << look;
        const double bluish = shareOfCovered(*output, [](const SxPixel& p) { return p.b > p.g && p.b > p.r; });
        // Checks the same share from both sides of 0.9, so a tint that is missing in one look or
        // applied in the wrong one fails either way.
        if (ChalkSmudgeEffect::isSingleColourStyle(look))
            EXPECT_GT(bluish, 0.9) << "look " << look;
        else
            EXPECT_LT(bluish, 0.9) << "look " << look;
        tiles.push_back(*onPaper(*output));
    }
    // Four columns put the four looks in one row, and the whole sheet is compared with a single
    // stored picture. Changing the order of the looks therefore changes the comparison too.
    EXPECT_TRUE(
        imagingtest::writeSheetAndCompare(tiles, 4, "fill_brush_looks", "layers/fill_brush_looks", mediumRendering));
}

//==================================================================================================
// The sample photos on paper

class ChalkMediaPhotos : public ::testing::TestWithParam<const char*>
{
};

TEST_P(ChalkMediaPhotos, EachMediumDrawsThePhotoOnPaper)
{
    ImageRef photo = loadPhoto(GetParam(), samplePhotoSide);
    ASSERT_NE(photo, nullptr) << photosFolder().getChildFile(GetParam()).getFullPathName();
    const juce::String stem = juce::String(GetParam()).upToLastOccurrenceOf(".", false, false);
    std::vector<SxImageRgbaBytes> tiles;
    // The photo is the first tile, so each drawing can be compared with it on the sheet.
    tiles.emplace_back(*photo);
    FakeOwner owner;
    owner.source = photo.get();
    for (const char* className : drawnMedia)
    {
        // The scale follows the longer side of the photo: 1024 pixels give 1 and 512 give 0.5. A
        // new stack for each medium keeps the drawings from lying on top of one another.
        PaperStack stack(*photo, float(std::max(photo->width, photo->height)) / 1024.0f);
        LayerManager& manager = stack.manager;
        // The paper a new picture gets, with fixed choices: sketch paper, middle depth, no edge.
        stack.paper->canvasStyle = 1;
        stack.paper->canvasDepth = 0.35f;
        stack.paper->edgeImageName = "aNone";
        auto medium = makeFixedMedium(className, 30.0f);
        // The reset values with some background fill, as the chalk drawings of these photos.
        medium->backgroundStrength = 0.7f;
        medium->layerCallback = &owner;
        // Ownership goes to the manager here and `medium` is null afterwards, so whatever has to
        // be set on the layer must be set above.
        manager.appendLayer(medium.release());
        ImageRef drawing(manager.renderStack(nullptr, false, true));
        ASSERT_NE(drawing, nullptr) << className;
        // Makes the drawing opaque on white before it is measured. Pixels that are still
        // transparent would otherwise enter the luminance with a meaningless colour.
        drawing->flattenOntoColour(0xffffffffu);
        const double likeness = toneLikeness(*drawing, *photo);
        std::printf("%s on %s: luminance correlation %.3f\n", className, GetParam(), likeness);
        // The limit is lower than the 0.9 asked for the generated photo, since real photos have
        // fine detail and textures that strokes on paper follow less closely.
        EXPECT_GT(likeness, 0.85) << className;
        tiles.push_back(*drawing);
        writePicturePng(*drawing, outputFolder.getChildFile("media_" + stem + "_" + className + ".png"), false);
    }
    // Five columns hold the photo and the four media in one row. A medium added to drawnMedia
    // needs a wider sheet to stay in that row.
    imagingtest::contactSheet(tiles, 5, photo->width, photo->height, ("media_" + stem + ".png").toRawUTF8());
}

INSTANTIATE_TEST_SUITE_P(SamplePhotos, ChalkMediaPhotos, ::testing::ValuesIn(samplePhotoNames));
