// Presets: the writer's thumbnail step (a 1350 x 1013 render scaled to cover 400 x 400 over grey,
// then the quality-85 JPEG the file ends with), and the browser row rebuilt over 200 presets whose
// pictures come from sidecar files.
#include "app/presets/PresetFile.h"
#include "app/presets/PresetHost.h"
#include "app/presets/PresetImageList.h"
#include "foundation/SxImageFormats.h"
#include "foundation/SxImageRgbaBytes.h"
#include "platform/ShellFolders.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
// Times making and encoding a preset thumbnail from a synthetic render, and rebuilding the preset
// browser's list from files on disk. Both thumbnail benchmarks get their input from makeRender(),
// outside the timed loop. For the list, PresetRow redirects the application-data folder to a
// scratch one and fills it, the benchmark body builds a list over BenchPresetHost, and TearDown()
// puts the environment back and deletes the files.
SxImageRgbaBytes makeRender(int width, int height)
{
    SxImageRgbaBytes render(width, height);
    for (int y = 0; y < height; ++y)
    {
        auto* row = render.getLinePointer(y);
        for (int x = 0; x < width; ++x)
        {
            // The casts keep the low 8 bits, so the pattern wraps: x = 100, y = 50 gives 750,
            // stored as 238.
            row[x * 4 + 0] = (uint8_t)(x * 7 + y);
            row[x * 4 + 1] = (uint8_t)(x ^ y);
            row[x * 4 + 2] = (uint8_t)(y * 3);
            // Alpha runs from 0 to 254, so no pixel is fully opaque.
            row[x * 4 + 3] = (uint8_t)((x + y) % 255);
        }
    }
    return render;
}

void BM_PresetThumbnailFromRender(benchmark::State& state)
{
    const auto render = makeRender(1350, 1013);
    for (auto _ : state)
    {
        const auto thumbnail = presets::makePresetThumbnail(render);
        benchmark::DoNotOptimize(thumbnail.getPixelAt(200, 200));
    }
}
BENCHMARK(BM_PresetThumbnailFromRender)->Unit(benchmark::kMillisecond);

void BM_PresetThumbnailEncoded(benchmark::State& state)
{
    const auto render = makeRender(1350, 1013);
    SxPropertySet settings;
    settings.setInt("LayerCount", 0);
    for (auto _ : state)
    {
        // The thumbnail is made anew each round, so subtracting the previous benchmark's time
        // leaves roughly the cost of encoding.
        const auto bytes = presets::encodePresetFile(settings, presets::makePresetThumbnail(render));
        benchmark::DoNotOptimize(bytes.getSize());
    }
}
BENCHMARK(BM_PresetThumbnailEncoded)->Unit(benchmark::kMillisecond);

/** 200 presets with their sidecar pictures in a category folder of a scratch application-data
    folder (XDG_CONFIG_HOME points there while the benchmark runs). */
class PresetRow : public benchmark::Fixture
{
public:
    // The old variable is read before setenv() replaces it, and the redirect comes before
    // roamingAppDataFolder() is asked, so that the presets land in the scratch folder.
    void SetUp(const benchmark::State&) override
    {
        const char* configHome = std::getenv("XDG_CONFIG_HOME");
        savedConfigHome = configHome != nullptr ? configHome : "";
        scratch = juce::File::createTempFile("presets");
        scratch.createDirectory();
        setenv("XDG_CONFIG_HOME", scratch.getFullPathName().toRawUTF8(), 1);
        // "Tamsor" and "Bench" must stay equal to BenchPresetHost::getAppName() and the category
        // name given to the list, or the rebuild looks elsewhere.
        const auto folder = platform::roamingAppDataFolder().getChildFile("Tamsor/EffectPresets/Bench");
        folder.createDirectory();
        SxPropertySet settings;
        settings.setInt("LayerCount", 0);
        // Encoded once without a thumbnail and written for each preset, which leaves the sidecar
        // as the source of the picture.
        const auto bytes = presets::encodePresetFile(settings, {});
        juce::Image sidecar(juce::Image::RGB, 200, 200, true);
        sidecar.clear(sidecar.getBounds(), juce::Colours::sandybrown);
        juce::MemoryOutputStream jpeg;
        SxJPEGImageFormat().writeImageToStream(sidecar, jpeg);
        for (int i = 0; i < 200; ++i)
        {
            // A preset and its picture share a base name, from "Preset 0.pre" with "Preset 0.jpg"
            // up to number 199.
            const juce::String name = "Preset " + juce::String(i);
            folder.getChildFile(name + ".pre").replaceWithData(bytes.getData(), bytes.getSize());
            folder.getChildFile(name + ".jpg").replaceWithData(jpeg.getData(), jpeg.getDataSize());
        }
    }
    void TearDown(const benchmark::State&) override
    {
        // Empty also stands for a variable that was not set before, so it is removed rather than
        // set to nothing.
        if (savedConfigHome.empty())
            unsetenv("XDG_CONFIG_HOME");
        else
            setenv("XDG_CONFIG_HOME", savedConfigHome.c_str(), 1);
        scratch.deleteRecursively();
    }

    juce::File scratch;
    std::string savedConfigHome;
};

/** The application as far as the row asks: its name (its presets' folder) and no document. */
class BenchPresetHost : public PresetHost
{
public:
    juce::String getAppName() const override { return "Tamsor"; }
    juce::PropertiesFile* getSettings() override { return nullptr; }
    bool isLayerBased() const override { return true; }
    bool isHostType(int) const override { return false; }
    bool hasPicture() const override { return false; }
    juce::Array<Layer*> getCurrentEffects() const override { return {}; }
    Layer* getSelectedLayer() const override { return nullptr; }
    void showModalChild(juce::Component&, int) override {}
    void removeModalChild(juce::Component*) override {}
    juce::LookAndFeel& getMenuLookAndFeel() override { return lookAndFeel; }
    void showSavePresetDialog() override {}

private:
    // getMenuLookAndFeel() hands out a reference to this member, so the host must outlive whatever
    // uses it.
    juce::LookAndFeel_V4 lookAndFeel;
};

BENCHMARK_DEFINE_F(PresetRow, BM_PresetRowRebuild200)(benchmark::State& state)
{
    // Declared first because components need the framework running; destruction in reverse order
    // then takes down the list and the host before it.
    juce::ScopedJuceInitialiser_GUI framework;
    BenchPresetHost host;
    PresetImageListCategory list(host, "Bench", false);
    list.setSize(1100, 113);
    for (auto _ : state)
    {
        list.rebuild();
        benchmark::DoNotOptimize(list.getButtons().size());
    }
    // Shows how many buttons the last rebuild left, so that a fast run over an empty folder can be
    // recognised.
    state.counters["presets"] = (double)list.getButtons().size();
}
BENCHMARK_REGISTER_F(PresetRow, BM_PresetRowRebuild200)->Unit(benchmark::kMillisecond);
} // namespace
