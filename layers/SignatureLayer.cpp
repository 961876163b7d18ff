#include "layers/SignatureLayer.h"

#include "layers/LayerManager.h"
#include "layers/LayerSupport.h"

#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxNumberText.h"
#include "foundation/SxPropertySet.h"
#include "imaging/SystemRandom.h"
#include "widgets/SxComboBox.h"

namespace
{

/** The fonts every signature layer shares; deleted when the framework shuts down. The typeface list
    their fonts come from is made before it, so that it is deleted after it. */
struct SignatureFonts;
SignatureFonts* sharedFonts = nullptr;

struct SignatureFonts : public juce::DeletedAtShutdown
{
    juce::Array<juce::Font> fonts;
    /** The first layer's font, the chooser's first selection; -1 before the first layer. */
    int firstFontIndex = -1;
    /** The ids a new layer draws from for idsText, found once: it loads a glyph of every face. */
    juce::String idsText;
    std::vector<int> ids;
    bool idsFound = false;

    const std::vector<int>& idsShowing(const juce::String& text)
    {
        if (!idsFound || text != idsText)
        {
            ids = signatureFontIdsShowing(fonts, text);
            idsText = text;
            idsFound = true;
        }
        return ids;
    }

    explicit SignatureFonts(juce::Array<juce::Font> found) : fonts(std::move(found)) {}
    ~SignatureFonts() override { sharedFonts = nullptr; }
};

/** Every installed typeface (its regular or first style) at height 14. Finding them needs no
    display: layers are made by programs that have none (the preset generator during the build). */
SignatureFonts& signatureFonts()
{
    if (sharedFonts == nullptr)
    {
        juce::Array<juce::Font> found;
        juce::Font::findFonts(found);
        for (juce::Font& font : found)
            font.setHeight(14.0f);
        sharedFonts = new SignatureFonts(std::move(found));
    }
    return *sharedFonts;
}

/** The chooser listing the fonts as items 1 .. n, made with the first panel: a component makes the
    framework's desktop, which connects to the X display. The desktop is made before it, so that it
    is deleted after it. */
struct SignatureFontChooser;
SignatureFontChooser* sharedChooser = nullptr;

struct SignatureFontChooser : public juce::DeletedAtShutdown
{
    std::unique_ptr<SxComboBox> box;

    explicit SignatureFontChooser(std::unique_ptr<SxComboBox> made) : box(std::move(made)) {}
    ~SignatureFontChooser() override { sharedChooser = nullptr; }
};

/** Stroke i is stored under the stroke key less its first i characters. */
const juce::String strokeKeyBase = "signatureDrawList:";

/** Stroke keys run out after the eighteenth (the nineteenth would be the empty key): later strokes
    take numbered keys of their own. */
juce::String strokeKey(int index)
{
    if (index < strokeKeyBase.length())
        return strokeKeyBase.substring(index);
    return "signatureDrawList" + juce::String(index);
}

/** Texture names were once stored with their file extension. */
juce::String withoutImageExtension(const juce::String& name)
{
    if (name.endsWithIgnoreCase(".jpg") || name.endsWithIgnoreCase(".png"))
        return name.dropLastCharacters(4);
    return name;
}

float sourceWidthOr(SxImageRgbaBytes* source, float fallback)
{
    return source != nullptr && source->width > 0 ? float(source->width) : fallback;
}

float sourceHeightOr(SxImageRgbaBytes* source, float fallback)
{
    return source != nullptr && source->height > 0 ? float(source->height) : fallback;
}
} // namespace

//==================================================================================================
// Fonts

juce::Array<juce::Font>& SignatureLayer::fontList()
{
    return signatureFonts().fonts;
}

SxComboBox* SignatureLayer::fontComboBox()
{
    return sharedChooser != nullptr ? sharedChooser->box.get() : nullptr;
}

SxComboBox& SignatureLayer::obtainFontComboBox()
{
    if (sharedChooser == nullptr)
    {
        SignatureFonts& shared = signatureFonts();
        juce::Desktop::getInstance();
        auto box = std::make_unique<SxComboBox>("SignatureLayerTextFontComboBox", 250, true);
        box->setComponentID("SignatureLayerTextFontComboBox");
        for (int i = 0; i < shared.fonts.size(); ++i)
            box->addItem(shared.fonts.getReference(i).getTypefaceName(), i + 1);
        if (shared.firstFontIndex >= 0)
            box->setSelectedId(shared.firstFontIndex, juce::dontSendNotification);
        sharedChooser = new SignatureFontChooser(std::move(box));
    }
    return *sharedChooser->box;
}

juce::Font SignatureLayer::fontForId(int id, float height)
{
    const juce::Array<juce::Font>& fonts = fontList();
    // Ids start at 1; the id comes from the chooser or a file, so it is checked before any sum.
    juce::Font font = id >= 1 && id <= fonts.size() ? fonts.getReference(id - 1) : juce::Font();
    font.setHeight(height);
    return font;
}

bool fontShowsText(const juce::Font& font, const juce::String& text)
{
    const juce::Typeface::Ptr face = font.getTypefacePtr();
    if (face == nullptr)
        return false;
    juce::Path missing;
    face->getOutlineForGlyph(0xffff, missing); // a noncharacter, which no face maps
    for (auto c = text.getCharPointer(); !c.isEmpty();)
    {
        const juce::juce_wchar character = c.getAndAdvance();
        if (juce::CharacterFunctions::isWhitespace(character))
            continue;
        juce::Path glyph;
        if (!face->getOutlineForGlyph(int(character), glyph) || glyph.isEmpty() || glyph == missing)
            return false;
    }
    return true;
}

std::vector<int> signatureFontIdsShowing(const juce::Array<juce::Font>& fonts, const juce::String& text)
{
    std::vector<int> ids;
    for (int id = 0; id < fonts.size() - 1; ++id)
        if (fontShowsText(id == 0 ? juce::Font() : fonts.getReference(id - 1), text))
            ids.push_back(id);
    return ids;
}

int pickSignatureFontId(const std::vector<int>& ids, float draw)
{
    if (ids.empty())
        return 0;
    const int at = juce::jlimit(0, int(ids.size()) - 1, int(draw * float(ids.size())));
    return ids[size_t(at)];
}

//==================================================================================================
// Life

SignatureLayer::SignatureLayer()
{
    placement = SxPlacement(0.0f, 0.0f, 1.0f, 1.0f);
    placement.isSelected = false;
    text = "Signature";
    overlayTextureFileName = {};
    sigColor = sxPackColour(255, 255, 255, 255);

    SignatureFonts& shared = signatureFonts();
    alignmentMode = int(systemRandomFloat() * 3.0f);
    fontIndex = pickSignatureFontId(shared.idsShowing(text), systemRandomFloat());
    if (shared.firstFontIndex < 0)
        shared.firstFontIndex = fontIndex;
    SignatureLayer::resetToDefaults();
}

SignatureLayer::~SignatureLayer()
{
    detachFontChooser();
    drawDialog.reset(); // closes an open editor, whose pad reports to the dialog
    releaseWorkingImages();
    sxReleaseAndClear(drawnImage);
}

void SignatureLayer::releaseWorkingImages()
{
    releaseDragImages();
    sxReleaseAndClear(overlayImage);
    tensorField.assign();
}

void SignatureLayer::releaseDragImages()
{
    std::lock_guard<std::mutex> guard(previewLock);
    sxReleaseAndClear(lastMask);
    sxReleaseAndClear(dragPreview);
}

//==================================================================================================
// Defaults

void SignatureLayer::resetToDefaults()
{
    renderPending = false;
    sigStyle = 0;
    textureSize = 0;
    brushSize = brushThickness = overlayStrength = 0.0f;
    overlayTextureFileName = "Artistic_01";
    seed = systemRandomFloat() * 100.0f;
    sizeJitter = 0.0f;
    sigColor = sxPackColour(255, 255, 255, 255);
    sigColorStrength = 0.0f;
    SignatureLayer::randomizeDefaults();
}

void SignatureLayer::randomizeDefaults()
{
    renderPending = false;
    sigStyle = 0;
    // Each drawn value settles on what a save writes, so that a layer restored from one (an undo
    // step) draws exactly what this one draws.
    textureSize = int(systemRandomFloat() * 2.0f);
    brushSize = roundToSavedDigits(systemRandomFloat() * 0.25f + 0.125f);
    brushThickness = roundToSavedDigits(systemRandomFloat() * 0.5f + 0.25f);
    overlayStrength = roundToSavedDigits(systemRandomFloat() * 0.75f + 0.25f);
    overlayTextureFileName = "Artistic_01";
    seed = roundToSavedDigits(systemRandomFloat() * 100.0f);
    sizeJitter = roundToSavedDigits(systemRandomFloat() * 0.35f + 0.25f);
    sigColorStrength = roundToSavedDigits(systemRandomFloat() * 0.25f + 0.75f);
    updateControls();
    if (manager != nullptr)
        manager->markAllDirty();
}

void SignatureLayer::resetPlacement(int pictureWidth, int pictureHeight)
{
    placement.centreX = float(pictureWidth) * 0.5f;
    placement.centreY = float(pictureHeight) * 0.5f;
    placement.width = 700.0f;
    placement.height = 250.0f;
    placement.orientation = 0.0;
    placement.updateCorners();
}

//==================================================================================================
// Persistence

void SignatureLayer::saveToPropertySet(SxPropertySet& set, const LayerPersistOptions& options)
{
    Layer::saveToPropertySet(set, options);
    set.setInt("sigStyle", sigStyle);
    set.setInt("textureSize", textureSize);
    set.setInt("alignmentMode", alignmentMode);
    set.setString("text", text);
    set.setInt("currentSelectedFont", fontIndex);
    set.setInt("textSpacingMode", textSpacingMode);
    set.setFloat("mBrushSize", brushSize);
    set.setFloat("brushThickness", brushThickness);
    set.setFloat("overlayStrength", overlayStrength);
    set.setString("overlayTextureFileName", overlayTextureFileName);
    saveColourKeys(set, "sigColor", sigColor);
    set.setFloat("sigColorStrength", sigColorStrength);
    SxImageRgbaBytes* source = layerCallback != nullptr ? layerCallback->getSourceImage() : nullptr;
    placement.saveToPropertySet(set, "edgePlacement", sourceWidthOr(source, 1000.0f), sourceHeightOr(source, 1000.0f),
                                4);
    set.setInt("numOfDrawLists", int(strokes.size()));
    for (size_t i = 0; i < strokes.size(); ++i)
        strokes[i].saveToPropertySet(set, strokeKey(int(i)));
    // Files leave the strokes' jitter to the layer that loads them; an undo step brings back the
    // very strokes that were shown.
    if (options.nestedSets)
    {
        set.setFloat("seed", seed);
        set.setFloat("sizeJitter", sizeJitter);
    }
}

void SignatureLayer::loadFromPropertySet(SxPropertySet& set, const LayerPersistOptions& options)
{
    SxImageRgbaBytes* source = layerCallback != nullptr ? layerCallback->getSourceImage() : nullptr;
    const float w = sourceWidthOr(source, 1000.0f), h = sourceHeightOr(source, 1000.0f);
    if (set.containsKey("edgePlacement"))
    {
        placement.loadFromPropertySet(set, "edgePlacement", w, h, 4);
        placement.updateCorners();
    }
    else
    {
        resetPlacement(int(w), int(h));
    }

    sigStyle = set.getIntValue("sigStyle", 0);
    textureSize = set.getIntValue("textureSize", 0);
    alignmentMode = set.getIntValue("alignmentMode", 0);
    text = set.getValue("text", {});
    fontIndex = set.getIntValue("currentSelectedFont", 0);
    textSpacingMode = set.getIntValue("textSpacingMode", 0);
    brushSize = set.getFloatValue("mBrushSize", 0.0f);
    brushThickness = set.getFloatValue("brushThickness", 0.0f);
    overlayStrength = set.getFloatValue("overlayStrength", 0.0f);
    overlayTextureFileName = withoutImageExtension(set.getValue("overlayTextureFileName", {}));
    sigColor = loadColourKeys(set, "sigColor");
    sigColorStrength = set.getFloatValue("sigColorStrength", 0.0f);

    strokes.clear();
    // A damaged count must not invent strokes: the strokes end at the first missing key.
    const int count = juce::jmax(0, set.getIntValue("numOfDrawLists", 0));
    for (int i = 0; i < count && set.containsKey(strokeKey(i)); ++i)
    {
        PointList stroke(1.0f, 1.0f);
        stroke.loadFromPropertySet(set, strokeKey(i));
        strokes.push_back(std::move(stroke));
    }

    if (options.nestedSets && set.containsKey("seed") && set.containsKey("sizeJitter"))
    {
        seed = set.getFloatValue("seed", seed);
        sizeJitter = set.getFloatValue("sizeJitter", sizeJitter);
    }

    Layer::loadFromPropertySet(set, options);
    updateControls();
}

void SignatureLayer::listBoundFloats(std::vector<BoundFloatSetting>& settings)
{
    Layer::listBoundFloats(settings);
    settings.insert(settings.end(), {{"mBrushSize", &brushSize, 0.0f, 1.0f},
                                     {"brushThickness", &brushThickness, 0.0f, 1.0f},
                                     {"overlayStrength", &overlayStrength, 0.0f, 1.0f},
                                     {"sigColorStrength", &sigColorStrength, 0.0f, 1.0f}});
}

void SignatureLayer::listBoundInts(std::vector<BoundIntSetting>& settings)
{
    Layer::listBoundInts(settings);
    listBoundInt(settings, {"sigStyle", &sigStyle, 0, 1});               // Type, Paint
    listBoundInt(settings, {"textureSize", &textureSize, 0, 1});         // Large, Small
    listBoundInt(settings, {"alignmentMode", &alignmentMode, 0, 2});     // left, centre, right
    listBoundInt(settings, {"textSpacingMode", &textSpacingMode, 0, 1}); // single, double
    // The font chooser's item ids: 1 to the number of fonts, 0 for none chosen.
    listBoundInt(settings, {"currentSelectedFont", &fontIndex, 0, fontList().size()});
}

//==================================================================================================
// Source pictures

void SignatureLayer::sourceImageChanged(SxImageRgbaBytes* image, int value)
{
    Layer::sourceImageChanged(image, value);
    sxReleaseAndClear(drawnImage);
    drawnImage = new SxImageAlphaByte(drawnImageWidth, drawnImageHeight);
    drawnImage->fill(255);
    if (image != nullptr)
        resetPlacement(image->width, image->height);
}

void SignatureLayer::releaseCachedImages()
{
    Layer::releaseCachedImages();
    tensorField.assign();
}

void SignatureLayer::sourceImagesSwapped(SxImageRgbaBytes* first, SxImageRgbaBytes* second)
{
    Layer::sourceImagesSwapped(first, second);
    if (first != nullptr && second != nullptr)
        placement.rescale(float(second->width), float(second->height), float(first->width), float(first->height),
                          SxFitStretch);
    placement.updateCorners();
}

void SignatureLayer::sourceImagesRestored(SxImageRgbaBytes* first, SxImageRgbaBytes* second)
{
    Layer::sourceImagesRestored(first, second);
    if (first != nullptr && second != nullptr)
        placement.rescale(float(first->width), float(first->height), float(second->width), float(second->height),
                          SxFitStretch);
    placement.updateCorners();
}
