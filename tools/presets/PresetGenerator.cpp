// Generates the factory presets the program writes into the user's preset folders at first start:
// per category a folder of presets "<Name> NN", each a thumbnail "<Name> NN.jpg" and a preset file
// "<Name> NN.pre" ("VER2" and the layer stack as a pair stream). Every preset is a real stack, the
// paper and a drawing medium (for the mixed-media category "Tavrenne" a monochrome underdrawing and
// a colour medium over it), whose settings come from the layers' own random defaults drawn from a
// seed of the preset; its thumbnail is that stack drawn by the layers over the small photo, framed as
// the program frames its own preset thumbnails. Also writes presets.list (every file, category by
// category) and folders.list (each category's folder with the number of its files) for the
// catalogue embedder.
//
// Usage: tamsor_presets OUTPUT_DIR PHOTO [PRESETS_PER_CATEGORY]
// Every byte depends only on the table below, the photo and the layers, so two runs write the same
// files. With PRESETS_PER_CATEGORY only the first presets of each category are drawn (the lists then
// name only those): a check of reproducibility that costs a fraction of the whole run.
//
// Adding a category when its medium lands: add one row to `categories` (folder, file base name,
// number of presets, extra numbers such as "07b", the effect's class name as layers/LayerTypes.h
// registers it, a seed not used by another row). A mixed-media row gives lists instead, taken in turn preset
// by preset: the underdrawings in the medium's place, and after the seed the colour media with the
// opacity each is drawn at over them. The build generates it, the program embeds it and writes it at
// first start with no other change. Its tests then want the media's classes in
// tests/app/FactoryPresetsTest.cpp (`productCategories`, `RegisteredMedia`) and a look at the new
// contact sheet before its golden picture is rewritten (TAMSOR_UPDATE_GOLDEN=1).
#include "app/presets/FactoryPresetNames.h"
#include "app/presets/PresetFile.h"
#include "foundation/SxAppDelegate.h"
#include "foundation/SxContentBundle.h"
#include "foundation/SxImageFormats.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxNumberText.h"
#include "foundation/SxPixel.h"
#include "foundation/SxPropertySet.h"
#include "foundation/SxSystemRandom.h"
#include "imaging/SxRandom.h"
#include "layers/CanvasEffectV2.h"
#include "layers/ChalkEffect.h"
#include "layers/ConteEffect.h"
#include "layers/LayerManager.h"
#include "layers/LayerRegistry.h"
#include "layers/LayerTypes.h"
#include "layers/StaticImageLayer.h"
#include "platform/OutsideBytes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <vector>

namespace
{
/** A medium of a preset's layer. Over an underdrawing it is drawn at `opacity`, so that the lines
    beneath show through it. */
struct Medium
{
    const char* className; ///< as registered
    float opacity = 1.0f;
};

/** The medium of one layer of a category's presets: always the same, or several taken in turn,
    preset by preset. */
struct MediumChoice
{
    MediumChoice() = default;
    MediumChoice(const char* only) : media{{only}} {}
    MediumChoice(std::initializer_list<Medium> inTurn) : media(inTurn) {}

    bool isEmpty() const { return media.empty(); }
    const Medium& forPreset(int presetIndex) const { return media[size_t(presetIndex) % media.size()]; }

    std::vector<Medium> media;
};

/** One category of factory presets. */
struct Category
{
    const char* folder;
    const char* baseName;
    int count;
    juce::StringArray extraNumbers;
    MediumChoice medium; ///< the drawing on the paper; in mixed media the underdrawing
    juce::int64 seed;
    MediumChoice colourMedium = {}; ///< mixed media: the colour drawn over the underdrawing
};

// The colour media's opacities over an underdrawing: pastel's underpainting covers everything and
// coloured pencil comes out close to the photo, so both need more of the lines let through.
const Category categories[] = {
    {"Chalk", "Chalk", 20, {}, "ChalkEffect", 1100},
    {"Charcoal", "Charcoal", 17, {}, "CharcoalEffect", 1200},
    {"Colored Pencil", "Colored Pencil", 21, {"07b"}, "ColoredPencilEffect", 1300},
    {"Conte", "Conte", 20, {}, "ConteEffect", 1400},
    {"Crayon", "Crayon", 20, {}, "CrayonEffect", 1500},
    // Three underdrawings against four colours: the first twelve presets meet every pair once.
    {"Tavrenne",
     "Tavrenne",
     21,
     {},
     {{"CharcoalEffect"}, {"ConteEffect"}, {"GraphitePencilEffect"}},
     1600,
     {{"PastelEffect", 0.5f}, {"ChalkEffect", 0.7f}, {"ColoredPencilEffect", 0.55f}, {"CrayonEffect", 0.7f}}},
    {"Pastel", "Pastel", 7, {}, "PastelEffect", 1700},
    {"Pencil", "Pencil", 17, {}, "GraphitePencilEffect", 1800},
};

/** The share of a chalk-family colour medium's random background fill kept over an underdrawing:
    the full fill would hide the lines beneath between the strokes. */
constexpr float colourBackgroundShare = 0.25f;

/** A ground the drawing sits on: a solid colour, or a paper picture of the "Corbenstudio_CanvasPapers"
    bundle tinted by luminance. The relief style comes from the paper's random defaults. */
struct PaperLook
{
    int imageStyleMode;
    uint32_t colour;
    const char* paperPicture;
    uint32_t tint;
    float tintStrength;
};

const PaperLook paperLooks[] = {
    {0, sxPackColour(255, 255, 255, 255), "", sxPackColour(255, 255, 255, 255), 0.0f}, // white
    {0, sxPackColour(255, 246, 238, 222), "", sxPackColour(255, 255, 255, 255), 0.0f}, // warm cream
    {1, sxPackColour(255, 255, 255, 255), "Tamsor_01", sxPackColour(255, 240, 226, 200), 0.25f},
    {0, sxPackColour(255, 226, 230, 234), "", sxPackColour(255, 255, 255, 255), 0.0f}, // cool grey
    {1, sxPackColour(255, 255, 255, 255), "Tamsor_03", sxPackColour(255, 255, 255, 255), 0.0f},
    {0, sxPackColour(255, 238, 228, 206), "", sxPackColour(255, 255, 255, 255), 0.0f}, // sand
    {1, sxPackColour(255, 255, 255, 255), "Tamsor_05", sxPackColour(255, 214, 222, 230), 0.3f},
    {1, sxPackColour(255, 255, 255, 255), "Tamsor_07", sxPackColour(255, 255, 240, 214), 0.2f},
};

/** One preset in every `edgeEvery` gets a painted edge, taken in turn from the "Edges" bundle. */
constexpr int edgeEvery = 2;

class ProductNames : public SxAppDelegate
{
public:
    ProductNames() { SxAppDelegate::setInstance(this); }
    ~ProductNames() override { SxAppDelegate::setInstance(nullptr); }
    juce::String getAppName() const override { return "Tamsor"; }
};

/** The application's side as the layers see it: the photo is the source, and the render scale is
    the photo's longer side over 1024, as in the program. */
class GeneratorOwner : public LayerCallback, public LayerManagerCallback
{
public:
    explicit GeneratorOwner(SxImageRgbaBytes& photo) : photo(photo) {}

    SxImageRgbaBytes* getSourceImage() override { return &photo; }
    void recordUndoSnapshot() override {}
    void activateTool(SxKitTool*) override {}
    void layerStackChanged(bool, const SxRect*) override {}
    float getRenderScale() override { return float(juce::jmax(photo.width, photo.height)) / 1024.0f; }

private:
    SxImageRgbaBytes& photo;
};

struct ReleaseImage
{
    void operator()(SxImageRgbaBytes* image) const { image->release(); }
};
using ImageHandle = std::unique_ptr<SxImageRgbaBytes, ReleaseImage>;

using ScopedLayer = std::unique_ptr<Layer>;

/** The paper's and every medium's class name the table names. */
std::vector<const char*> namedClasses()
{
    std::vector<const char*> names{"CanvasEffectV2"};
    for (const auto& category : categories)
        for (const MediumChoice* choice : {&category.medium, &category.colourMedium})
            for (const auto& medium : choice->media)
                names.push_back(medium.className);
    return names;
}

bool writeFile(const juce::File& file, const void* data, size_t size)
{
    // The framework's replace says it succeeded after a write that came up short: the size tells.
    if (!file.replaceWithData(data, size) || file.getSize() != (juce::int64)size)
    {
        std::fprintf(stderr, "tamsor_presets: cannot write %s\n", file.getFullPathName().toRawUTF8());
        return false;
    }
    return true;
}

void applyPaperLook(CanvasEffectV2& paper, const PaperLook& look, int presetIndex, const juce::StringArray& edges)
{
    paper.imageStyleMode = look.imageStyleMode;
    paper.canvasColor = look.colour;
    paper.canvasColorStrength = 1.0f;
    paper.canvasImageName = look.paperPicture[0] != 0 ? juce::String(look.paperPicture) : paper.canvasImageName;
    paper.tintColor = look.tint;
    paper.tintColorStrength = look.tintStrength;
    paper.edgeImageName = "aNone";
    if (presetIndex % edgeEvery == edgeEvery - 1 && !edges.isEmpty())
        paper.edgeImageName = edges[(presetIndex / edgeEvery) % edges.size()];
    paper.publishCanvasSettings();
}

/** Appends the medium with its random defaults over the stack and returns it; over an underdrawing
    it is thinned so that the underdrawing shows through. */
Layer* appendMedium(LayerManager& manager, GeneratorOwner& owner, SxImageRgbaBytes& photo, const Medium& medium,
                    bool overUnderdrawing)
{
    Layer* effect = createLayerByClassName(medium.className);
    effect->layerCallback = &owner;
    effect->randomizeDefaults();
    if (overUnderdrawing)
    {
        effect->opacity = medium.opacity;
        if (auto* chalk = dynamic_cast<ChalkEffect*>(effect))
            chalk->backgroundStrength = roundToSavedDigits(chalk->backgroundStrength * colourBackgroundShare);
    }
    manager.appendLayer(effect);
    effect->sourceImageChanged(&photo, 0);
    return effect;
}

/** A conte underdrawing in white only lightens the paper's highlights, which the colour over it
    hides: it draws in one of the dark crayons instead (bistre, sanguine, grey in turn). */
void giveUnderdrawingADarkConte(ConteEffect& conte, int presetIndex)
{
    if (conte.currentSegmentColor != 0)
        return;
    const int entry = 1 + (presetIndex / 3) % 3;
    conte.currentSegmentColor = entry;
    conte.color = contePaletteColour(entry);
    conte.shadeArea = contePaletteShadeArea(entry);
}

/** Draws and writes one preset; false when anything failed. */
bool generatePreset(const Category& category, int index, const juce::String& name, SxImageRgbaBytes& photo,
                    const juce::StringArray& edges, const juce::File& folder)
{
    // Both random sequences start from the preset's own seed: the layers' random defaults draw from
    // the system one, the effects' strokes from the shared one.
    const juce::int64 seed = category.seed * 1000 + index;
    restoreSystemRandomState(seed);
    restoreSharedRandomState(seed);

    GeneratorOwner owner(photo);
    LayerManager manager;
    manager.listener = &owner;
    auto* imageLayer = new StaticImageLayer();
    imageLayer->picture = &photo;
    manager.appendLayer(imageLayer);

    auto* paper = static_cast<CanvasEffectV2*>(createLayerByClassName("CanvasEffectV2"));
    paper->layerCallback = &owner;
    manager.appendLayer(paper);
    paper->sourceImageChanged(&photo, 0);
    paper->randomizeDefaults();
    const int lookIndex = int((category.seed / 100 + index) % juce::numElementsInArray(paperLooks));
    applyPaperLook(*paper, paperLooks[lookIndex], index, edges);

    // Each medium draws its random defaults in turn, bottom to top; the top one comes up selected.
    Layer* effect = appendMedium(manager, owner, photo, category.medium.forPreset(index), false);
    if (!category.colourMedium.isEmpty())
    {
        if (auto* conte = dynamic_cast<ConteEffect*>(effect))
            giveUnderdrawingADarkConte(*conte, index);
        effect = appendMedium(manager, owner, photo, category.colourMedium.forPreset(index), true);
    }
    manager.selectLayer(effect, true);
    manager.markAllDirty();
    // Thumbnails are drawn as the program draws its preset thumbnails: with the small brush atlases.
    RenderContext context;
    context.renderScale = owner.getRenderScale();
    context.smallBrushes = true;
    manager.setPendingRenderContext(context);

    ImageHandle drawn(manager.renderStack(nullptr, false, true));
    if (drawn == nullptr)
    {
        std::fprintf(stderr, "tamsor_presets: %s drew nothing\n", name.toRawUTF8());
        return false;
    }

    juce::MemoryOutputStream thumbnail;
    SxJPEGImageFormat jpeg;
    jpeg.setQuality(0.85f);
    if (!jpeg.writeImageToStream(presets::makePresetThumbnail(*drawn), thumbnail))
        return false;

    SxPropertySet settings;
    manager.saveLayerStack(settings, {});
    const juce::MemoryBlock presetBytes = presets::encodeVersion2PresetFile(settings);
    manager.removeAllLayers(true, true);
    return writeFile(folder.getChildFile(name + ".jpg"), thumbnail.getData(), thumbnail.getDataSize()) &&
           writeFile(folder.getChildFile(name + ".pre"), presetBytes.getData(), presetBytes.getSize());
}

int run(const juce::File& output, const juce::File& photoFile, int presetsPerCategory)
{
    ProductNames names;
    const juce::Image loaded = SxImageFormatList::loadFrom(photoFile);
    if (!loaded.isValid())
    {
        std::fprintf(stderr, "tamsor_presets: cannot read the photo %s\n", photoFile.getFullPathName().toRawUTF8());
        return 1;
    }
    ImageHandle photo(new SxImageRgbaBytes(loaded));

    // Every layer is made as the program makes it, from the registered layer types.
    RegisteredLayerTypes layerTypes;
    for (const char* className : namedClasses())
        if (ScopedLayer made{createLayerByClassName(className)}; made == nullptr)
        {
            std::fprintf(stderr, "tamsor_presets: no layer type is registered as %s\n", className);
            return 1;
        }

    juce::StringArray edges;
    getBundleEntryNames(edges, "Edges", false);
    edges.sort(false);
    if (edges.isEmpty())
    {
        std::fprintf(stderr, "tamsor_presets: the content bundle beside the generator has no edges\n");
        return 1;
    }

    juce::String presetList, folderList;
    const juce::File counts = output.getChildFile("counts");
    if (!output.createDirectory() || !counts.createDirectory())
        return 1;
    for (const auto& category : categories)
    {
        const juce::File folder = output.getChildFile(category.folder);
        if (!folder.createDirectory())
            return 1;
        auto presetNames = presets::factoryPresetNames(category.baseName, category.count, category.extraNumbers);
        if (presetsPerCategory < presetNames.size())
            presetNames.removeRange(presetsPerCategory, presetNames.size());
        for (int i = 0; i < presetNames.size(); ++i)
            if (!generatePreset(category, i, presetNames[i], *photo, edges, folder))
                return 1;
        const auto files = presets::factoryPresetFileNames(presetNames);
        for (const auto& file : files)
            presetList << file << "\t" << category.folder << "/" << file << "\n";
        const juce::File count = counts.getChildFile(juce::String(category.folder) + ".txt");
        const juce::String countText(files.size());
        if (!writeFile(count, countText.toRawUTF8(), countText.getNumBytesAsUTF8()))
            return 1;
        folderList << category.folder << "\tcounts/" << count.getFileName() << "\n";
    }
    return writeFile(output.getChildFile("presets.list"), presetList.toRawUTF8(), presetList.getNumBytesAsUTF8()) &&
                   writeFile(output.getChildFile("folders.list"), folderList.toRawUTF8(),
                             folderList.getNumBytesAsUTF8())
               ? 0
               : 1;
}
} // namespace

int main(int argc, char** argv)
{
    const int presetsPerCategory = argc == 4 ? std::atoi(argv[3]) : std::numeric_limits<int>::max();
    if ((argc != 3 && argc != 4) || presetsPerCategory < 1)
    {
        std::fprintf(stderr, "usage: tamsor_presets OUTPUT_DIR PHOTO [PRESETS_PER_CATEGORY]\n");
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI framework;
    // Arguments are bytes: a path that is not UTF-8 is reached through its alias.
    return run(platform::fileFromOutside(argv[1]), platform::fileFromOutside(argv[2]), presetsPerCategory);
}
