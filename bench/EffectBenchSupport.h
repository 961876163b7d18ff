#pragma once
// What the effect benchmarks share: the product's names (so the effects find the content bundle),
// a large photo made from a sample photo, and G'MIC's pencil sketch of it as the reference time.
#include "foundation/SxAppDelegate.h"
#include "foundation/SxImageRgbaBytes.h"
#include "layers/CanvasEffectV2.h"
#include "layers/LayerManager.h"
#include "layers/StaticImageLayer.h"

#include <benchmark/benchmark.h>

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <utility>

namespace effect_bench
{
class ProductNames : public SxAppDelegate
{
public:
    ProductNames() { SxAppDelegate::setInstance(this); }
    ~ProductNames() override { SxAppDelegate::setInstance(nullptr); }
    juce::String getAppName() const override { return "Tamsor"; }
};

/** A photo of the repository's samples/ folder. A benchmark without its photo would time another
    picture: the program ends with a message instead. */
inline juce::Image loadSamplePhoto(const char* name)
{
    const juce::File file = juce::File(TAMSOR_PHOTOS_DIR).getChildFile(name);
    const juce::Image image = juce::ImageFileFormat::loadFrom(file);
    if (!image.isValid())
    {
        std::fprintf(stderr, "tamsor_bench: cannot read the sample photo %s\n", file.getFullPathName().toRawUTF8());
        std::exit(1);
    }
    return image;
}

/** A sample photo (the bee unless named) enlarged to width x height. New image; the caller holds
    its reference. */
inline SxImageRgbaBytes* makeLargePhoto(int width, int height, const char* photoName = "animal-bee-2mp.jpg")
{
    auto* photo = new SxImageRgbaBytes(loadSamplePhoto(photoName));
    photo->resize(width, height, SxInterpolationMethod::bilinear);
    return photo;
}

/** Writes makeLargePhoto's picture to `file` as a JPEG of quality 0.95. */
inline void writeLargePhotoJpeg(const juce::File& file, int width, int height,
                                const char* photoName = "animal-bee-2mp.jpg")
{
    SxImageRgbaBytes* photo = makeLargePhoto(width, height, photoName);
    {
        file.deleteFile();
        juce::FileOutputStream stream(file);
        juce::JPEGImageFormat jpeg;
        jpeg.setQuality(0.95f);
        jpeg.writeImageToStream(photo->createJuceImage(), stream);
    }
    photo->release();
}

/** A temporary folder holding the photo enlarged to width x height as "photo.jpg" (quality 0.95),
    the input the G'MIC timings read; deleted with the object. */
struct GmicInputFolder
{
    juce::File folder = juce::File::createTempFile("gmic");
    juce::File input = folder.getChildFile("photo.jpg");

    GmicInputFolder(int width, int height)
    {
        folder.createDirectory();
        writeLargePhotoJpeg(input, width, height);
    }
    ~GmicInputFolder() { folder.deleteRecursively(); }

    /** The gmic command line that reads the photo, applies the arguments and writes outputName. */
    juce::String command(const juce::String& arguments, const juce::String& outputName) const
    {
        return "gmic " + input.getFullPathName().quoted() + " " + arguments + " " +
               folder.getChildFile(outputName).getFullPathName().quoted() + " >/dev/null 2>&1";
    }
};

inline bool hasGmic()
{
    return std::system("command -v gmic >/dev/null 2>&1") == 0;
}

/** The application's render scale for a photo: its longer side over 1024. */
class ScaleListener : public LayerManagerCallback
{
public:
    ScaleListener(int width, int height) : longerSide(std::max(width, height)) {}
    void layerStackChanged(bool, const SxRect*) override {}
    float getRenderScale() override { return float(longerSide) / 1024.0f; }

private:
    int longerSide;
};

/** Gives the paper the benches' fixed choices for a photo of width x height: canvas paper at its
    default scale, middle depth, no painted edge. */
inline void applyBenchPaperChoices(CanvasEffectV2& paper, int width, int height)
{
    paper.resetToDefaults();
    paper.canvasStyle = 0;
    paper.canvasDepth = 0.35f;
    paper.canvasBlendStrength = 0.5f;
    paper.strokeSizeStrength = 0.5f;
    paper.resetEdgePlacement(width, height);
    paper.edgeImageName = "aNone";
    paper.publishCanvasSettings();
}

/** Appends the paper layer as a fresh photo of width x height gets it, with the fixed choices.
    Owned by the manager. */
inline CanvasEffectV2* appendBenchPaper(LayerManager& manager, int width, int height)
{
    auto* paper = new CanvasEffectV2();
    manager.appendLayer(paper);
    applyBenchPaperChoices(*paper, width, height);
    return paper;
}

/** The stack a fresh document gets on `photo` (not owned; it must outlive the stack): the image
    layer and the paper, with the application's render scale; `fullResolution` renders as the saved
    picture (low memory). Media go on top through `manager`. */
struct PaperStack
{
    ScaleListener listener;
    LayerManager manager;

    PaperStack(SxImageRgbaBytes* photo, bool fullResolution) : listener(photo->width, photo->height)
    {
        manager.listener = &listener;
        manager.lowMemory = fullResolution; // as the application's full-resolution render
        auto* imageLayer = new StaticImageLayer();
        imageLayer->picture = photo;
        manager.appendLayer(imageLayer);
        appendBenchPaper(manager, photo->width, photo->height);
    }
    ~PaperStack() { manager.removeAllLayers(true, true); }
};

/** A medium at its reset settings drawing the default picture: a fixed seed, no random finish. */
template <typename Medium> Medium* resetBenchMedium(Medium* medium)
{
    medium->resetToDefaults();
    medium->overlayStrength = 0.0f;
    medium->seed = 30.0f;
    return medium;
}

/** Times `gmic PHOTO pencilbw 0.3,60 -o OUT.jpg` on a width x height photo; skipped when the gmic
    program is not installed. */
inline void runGmicPencilSketch(benchmark::State& state, int width, int height)
{
    if (!hasGmic())
    {
        state.SkipWithError("gmic is not installed (apt-get install gmic)");
        return;
    }
    const GmicInputFolder files(width, height);
    const juce::String command = files.command("pencilbw 0.3,60 -o", "pencil.jpg");
    for (auto _ : state)
        if (std::system(command.toRawUTF8()) != 0)
            state.SkipWithError("gmic failed");
}

/** The machine's load over the last minute (/proc/loadavg), or -1 where there is none. */
inline double currentLoad()
{
    std::ifstream loadavg("/proc/loadavg");
    double load = -1.0;
    loadavg >> load;
    return loadavg ? load : -1.0;
}

/** Milliseconds of the reference sketch `gmic PHOTO pencilbw 1.5 o OUT.png` on a width x height
    photo, timed once per process and size; -1 without the gmic program. */
inline double gmicReferenceMs(int width, int height)
{
    static std::map<std::pair<int, int>, double> timed;
    const auto known = timed.find({width, height});
    if (known != timed.end())
        return known->second;
    double ms = -1.0;
    if (hasGmic())
    {
        const GmicInputFolder files(width, height);
        const juce::String command = files.command("pencilbw 1.5 o", "pencil.png");
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.toRawUTF8()) == 0)
            ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    timed[{width, height}] = ms;
    return ms;
}

/** Adds the load now and the reference sketch's time on a width x height photo ("gmic_ms") to the
    benchmark's counters. */
inline void reportBesideGmic(benchmark::State& state, int width, int height)
{
    state.counters["load"] = currentLoad();
    state.counters["gmic_ms"] = gmicReferenceMs(width, height);
}
} // namespace effect_bench
