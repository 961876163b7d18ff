// App: the default drawing's preview timed in the running program. The product's application starts
// in this process on the X display with settings of its own, opens a 12-megapixel JPEG (4272 x 2848)
// at the default working size, and its worker thread renders the preview that the component then
// composites and hands to the document view. Timed from openImage, or from the mouse release that
// ends a drag of the pastel's stroke size slider or of the paper's texture strength slider, until
// the preview is shown. The photo opens on the random settings of a fresh document; the sliders move
// over the fixed paper and pastel of bench/layers_pastel.cpp, so that their times less the stack's
// there are what the program adds. The moments between are counters (milliseconds after the start):
//   request_ms  the render thread started          worker_ms  the worker's stack render began
//   back_ms     its result back on the message thread
//   shown_ms    the composite handed to the document view (the benchmark's time)
//   painted_ms  the view's repaint that draws it ended
//   frame_ms    the window's repaint pass that holds it ended (the picture is on the screen)
//   renders     stack renders of the worker for the step (more than one: a render started again)
//   viewPaints, viewPaint_ms  the document view's repaints over the step (the busy box's spinner
//               sits in it) and the time they took on the message thread
//   pastel_ms, sprites  the pastel's own steps in the worker's render, and its stroke count
// Each prints beside G'MIC's pencil sketch of the same photo ("gmic_ms") and the load. The first photo
// opens after the start's warm-up of the renderers has ended, as it would for a person. Run it alone
// (the first photo of the process is the cold one) on a display large enough for the window:
//   xvfb-run -a -s "-screen 0 1920x1200x24" build/bench/bench/tamsor_bench --benchmark_filter=InProgram
#include "EffectBenchSupport.h"
#include "GuiBenchSupport.h"
#include "app/RenderThreads.h"
#include "app/TamsorAppComponent.h"
#include "app/layerpanel/LayerController.h"
#include "app/layerpanel/LayerItem.h"
#include "canvas/GenericAppDocument.h"
#include "layers/CanvasEffectV2.h"
#include "layers/LayerManager.h"
#include "layers/PastelEffect.h"
#include "tests/support/InProcessApp.h"
#include "widgets/SxComponent.h"
#include "widgets/SxSlider.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
constexpr int photoWidth = 4272;
constexpr int photoHeight = 2848;
// A cold render on two cores takes seconds; this only ends a wait for a step that never comes.
constexpr int stepTimeoutMs = 300000;

/** What happened after a step began, in milliseconds after it; -1 for what did not happen. The
    worker's moment comes from its thread, the others from the message thread. */
class Timeline
{
public:
    void begin()
    {
        start = std::chrono::steady_clock::now();
        workerBegan = -1.0;
        workerRenders = 0;
        opened = requested = back = shown = painted = frameEnded = -1.0;
        shows = viewPaints = 0;
        viewPaintMs = 0.0;
    }
    double now() const
    {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    void workerRenderBegan()
    {
        double none = -1.0;
        workerBegan.compare_exchange_strong(none, now());
        ++workerRenders;
    }
    static void noteOnce(double& moment, double value)
    {
        if (moment < 0.0)
            moment = value;
    }

    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::atomic<double> workerBegan{-1.0};
    std::atomic<int> workerRenders{0};
    double opened = -1.0, requested = -1.0, back = -1.0, shown = -1.0, painted = -1.0, frameEnded = -1.0;
    int shows = 0, viewPaints = 0;
    double viewPaintMs = 0.0;
};

/** The moments of one finished step, copied out of the timeline. */
struct StepTimes
{
    double opened, requested, worker, back, shown, painted, frame;
    int renders;
    int viewPaints;
    double viewPaintMs;
    double pastelMs;
    int sprites;
};

/** The product's component, noting the preview's moments on its timeline. */
class TimedComponent : public TamsorAppComponent
{
public:
    void requestPreviewRender(bool showIndicator, const SxRect* region) override
    {
        const bool idle = getPreviewRenderThread() == nullptr;
        TamsorAppComponent::requestPreviewRender(showIndicator, region);
        if (idle && getPreviewRenderThread() != nullptr)
            Timeline::noteOnce(timeline.requested, timeline.now());
    }
    /** Asked at the start of every stack render; the worker's are the preview's. */
    float getRenderScale() override
    {
        if (!juce::MessageManager::existsAndIsCurrentThread())
            timeline.workerRenderBegan();
        return TamsorAppComponent::getRenderScale();
    }
    void previewRenderFinished() override
    {
        Timeline::noteOnce(timeline.back, timeline.now());
        TamsorAppComponent::previewRenderFinished();
        Timeline::noteOnce(timeline.shown, timeline.now());
        ++timeline.shows;
    }
    /** No first-start tips over the window: a user closes them before opening a photo. */
    void showStartupTips(bool forced) override
    {
        if (forced)
            TamsorAppComponent::showStartupTips(forced);
    }

    Timeline timeline;
};

class TimedApp : public TamsorApp
{
public:
    std::unique_ptr<GenericAppComponent> createAppComponent() override { return std::make_unique<TimedComponent>(); }
};

/** Paints the document view as the framework would without it, and notes the first repaint after
    the preview was shown, and the end of the window's repaint pass (the next message after it). */
class PaintWatch : public juce::CachedComponentImage
{
public:
    PaintWatch(juce::Component& view, Timeline& timeline) : view(view), timeline(timeline) {}

    void paint(juce::Graphics& g) override
    {
        const double began = timeline.now();
        view.paintEntireComponent(g, false);
        ++timeline.viewPaints;
        timeline.viewPaintMs += timeline.now() - began;
        if (timeline.shown < 0.0 || timeline.painted >= 0.0)
            return;
        timeline.painted = timeline.now();
        juce::MessageManager::callAsync(
            [alive = alive, &timeline = timeline]
            {
                if (*alive)
                    Timeline::noteOnce(timeline.frameEnded, timeline.now());
            });
    }
    bool invalidateAll() override { return true; }
    bool invalidate(const juce::Rectangle<int>&) override { return true; }
    void releaseResources() override {}
    ~PaintWatch() override { *alive = false; }

private:
    juce::Component& view;
    Timeline& timeline;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

/** The program running in this process on fresh settings, with two 12-megapixel JPEGs to open: the
    bee photo (the one G'MIC draws) and the still life. */
class RunningProgram
{
public:
    RunningProgram()
    {
        bee = folders.scratch.file("bee-12mp.jpg");
        stillLife = folders.scratch.file("still-life-12mp.jpg");
        effect_bench::writeLargePhotoJpeg(bee, photoWidth, photoHeight);
        effect_bench::writeLargePhotoJpeg(stillLife, photoWidth, photoHeight, "citrus.jpg");
        gui_bench::ensureFramework();
        running = std::make_unique<test_support::InProcessApp<TimedApp>>();
        started = running->waitForStartUp() && component().getDocumentView() != nullptr;
        if (started)
            component().getDocumentView()->setCachedComponentImage(
                new PaintWatch(*component().getDocumentView(), component().timeline));
        // A person takes seconds to pick the first photo: the start's warm-up of the renderers
        // has ended by then.
        if (started)
            test_support::pumpUntil(
                [this]
                {
                    auto* warmUp = component().getRendererWarmUp();
                    return warmUp != nullptr && !warmUp->isThreadRunning();
                },
                stepTimeoutMs);
    }
    ~RunningProgram()
    {
        if (started)
            component().getDocumentView()->setCachedComponentImage(nullptr);
        running.reset();
    }

    // TimedApp makes no other component.
    TimedComponent& component() { return *static_cast<TimedComponent*>(running->app->getAppComponent()); }
    HalvMainWindow& window() { return running->window(); }

    /** Whether no preview renders, nothing modal is up and the step's picture is on the screen;
        then the loop runs a little longer to catch a render started again after it. */
    bool waitUntilShownAndQuiet()
    {
        auto& c = component();
        auto quiet = [&]
        {
            return c.getPreviewRenderThread() == nullptr && !c.isRenderInProgress() &&
                   juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0;
        };
        for (int settle = 0; settle < 2; ++settle)
        {
            if (!test_support::pumpUntil([&] { return quiet() && c.timeline.frameEnded >= 0.0; }, stepTimeoutMs))
                return false;
            test_support::pump(300);
        }
        return quiet();
    }

    /** Opens the photo as the open dialog does and waits for its preview on the screen. */
    bool open(const juce::File& photo)
    {
        auto& timeline = component().timeline;
        timeline.begin();
        if (!component().openImage(photo, false))
            return false;
        timeline.opened = timeline.now();
        return waitUntilShownAndQuiet();
    }

    StepTimes lastStep()
    {
        const auto& t = component().timeline;
        StepTimes step{t.opened,
                       t.requested,
                       t.workerBegan.load(),
                       t.back,
                       t.shown,
                       t.painted,
                       t.frameEnded,
                       t.workerRenders.load(),
                       t.viewPaints,
                       t.viewPaintMs,
                       -1.0,
                       0};
        if (auto* pastel = findLayer<PastelEffect>())
        {
            const auto& r = pastel->lastReport;
            step.pastelMs =
                r.colourSource + r.directionField + r.underpainting + r.spriteGeneration + r.spriteDrawing + r.relief;
            step.sprites = r.spriteCount;
        }
        return step;
    }

    template <typename LayerType> LayerType* findLayer()
    {
        auto* manager = component().getLayerManager();
        for (int i = 0; manager != nullptr && i < manager->getNumLayers(); ++i)
            if (auto* layer = dynamic_cast<LayerType*>(manager->getLayer(i)))
                return layer;
        return nullptr;
    }

    /** The slider of the effect column's shown panel with that component name, when it sets `field`. */
    SxSliderBase* findShownSlider(const juce::String& name, const float* field)
    {
        juce::Array<juce::Component*> all;
        sx::getAllDescendants(*component().getEffectControlComponent(), all);
        for (auto* child : all)
            if (auto* slider = dynamic_cast<SxSlider*>(child); slider != nullptr && slider->getComponentID() == name &&
                                                               slider->isShowing() &&
                                                               slider->getSlider()->getValuePointer() == field)
                return slider->getSlider();
        return nullptr;
    }

    test_support::ScratchUserFolders folders;
    juce::File bee, stillLife;
    std::unique_ptr<test_support::InProcessApp<TimedApp>> running;
    bool started = false;
};

double median(std::vector<double> values)
{
    if (values.empty())
        return -1.0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

/** The steps' moments as counters "<prefix>request_ms" ..., each the median over the steps. */
void reportSteps(benchmark::State& state, const std::vector<StepTimes>& steps, const std::string& prefix)
{
    auto medianOf = [&](double StepTimes::*moment)
    {
        std::vector<double> values;
        for (const auto& step : steps)
            values.push_back(step.*moment);
        return median(values);
    };
    state.counters[prefix + "request_ms"] = medianOf(&StepTimes::requested);
    state.counters[prefix + "worker_ms"] = medianOf(&StepTimes::worker);
    state.counters[prefix + "back_ms"] = medianOf(&StepTimes::back);
    state.counters[prefix + "shown_ms"] = medianOf(&StepTimes::shown);
    state.counters[prefix + "painted_ms"] = medianOf(&StepTimes::painted);
    state.counters[prefix + "frame_ms"] = medianOf(&StepTimes::frame);
    state.counters[prefix + "viewPaint_ms"] = medianOf(&StepTimes::viewPaintMs);
    state.counters[prefix + "pastel_ms"] = medianOf(&StepTimes::pastelMs);
    int renders = 0, viewPaints = 0, sprites = 0;
    for (const auto& step : steps)
    {
        renders = std::max(renders, step.renders);
        viewPaints = std::max(viewPaints, step.viewPaints);
        sprites = std::max(sprites, step.sprites);
    }
    state.counters[prefix + "renders"] = renders;
    state.counters[prefix + "viewPaints"] = viewPaints;
    state.counters[prefix + "sprites"] = sprites;
}

/** One line per step on stderr, for a person reading the run. */
void printStep(const char* what, int index, const StepTimes& t)
{
    std::fprintf(stderr,
                 "  %s %d: opened %.0f  request %.0f  worker %.0f  back %.0f  shown %.0f  painted %.0f  frame %.0f ms, "
                 "%d render(s), pastel %.0f ms, %d view paints (%.0f ms)\n",
                 what, index, t.opened, t.requested, t.worker, t.back, t.shown, t.painted, t.frame, t.renders,
                 t.pastelMs, t.viewPaints, t.viewPaintMs);
}

/** Whether the program can start here: it needs an X display. Its updater then asks a closed port,
    not the web. */
bool readyToStart(benchmark::State& state)
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == 0)
    {
        state.SkipWithError("needs an X display (run under xvfb-run)");
        return false;
    }
    setenv("TAMSOR_WEB_SERVER", "127.0.0.1:9", 0);
    return true;
}

/** Gives the paper and the pastel the fixed choices of the stack's own benchmarks
    (bench/layers_pastel.cpp) instead of the random ones of a fresh document, and waits for that
    preview: the slider times then compare with the stack's, and what is left is the program's. */
bool useBenchChoices(RunningProgram& program)
{
    auto& component = program.component();
    auto* paper = program.findLayer<CanvasEffectV2>();
    auto* pastel = program.findLayer<PastelEffect>();
    auto* working = component.getWorkingImage();
    if (paper == nullptr || pastel == nullptr || working == nullptr)
        return false;
    effect_bench::applyBenchPaperChoices(*paper, working->width, working->height);
    effect_bench::resetBenchMedium(pastel);
    paper->updateControls();
    pastel->updateControls();
    component.getLayerManager()->markAllDirty();
    component.timeline.begin();
    component.invalidatePreview();
    return program.waitUntilShownAndQuiet();
}

/** The program started with the bee photo open and the benches' fixed choices; false (and the benchmark skipped) when
 * it cannot. */
bool startWithPhoto(benchmark::State& state, RunningProgram& program)
{
    if (!program.started)
        state.SkipWithError("the program did not start");
    else if (!program.open(program.bee) || !useBenchChoices(program))
        state.SkipWithError("the photo's preview never showed");
    return program.started && !state.error_occurred();
}

/** The pastel's stroke size slider as its panel shows it; nullptr, with the benchmark skipped, when
    it is not shown. */
SxSliderBase* shownStrokeSizeSlider(benchmark::State& state, RunningProgram& program)
{
    auto* pastel = program.findLayer<PastelEffect>();
    SxSliderBase* slider = pastel != nullptr ? program.findShownSlider("brushSizeSlider", &pastel->brushSize) : nullptr;
    if (slider == nullptr)
        state.SkipWithError("the pastel's stroke size slider is not shown");
    return slider;
}

/** Drags `slider` from where it stands to `target` and releases it there, the timeline starting at
    the release; false when the release's preview never showed. */
bool dragAndRelease(RunningProgram& program, test_support::WindowMouse& mouse, SxSliderBase& slider, double target)
{
    const int y = slider.getHeight() / 2;
    const int fromX = juce::roundToInt(slider.getPositionOfValue(slider.getValue()));
    const int toX = juce::roundToInt(slider.getPositionOfValue(target));
    mouse.press(slider, {fromX, y});
    mouse.dragTo(slider, {(fromX + toX) / 2, y});
    mouse.dragTo(slider, {toX, y});
    program.component().timeline.begin();
    mouse.release(slider, {toX, y});
    return program.waitUntilShownAndQuiet();
}

/** Each step's time until shown as "ms_1" ..., their median, and the steps' moments. */
void reportShownSteps(benchmark::State& state, const std::vector<StepTimes>& steps)
{
    std::vector<double> shown;
    for (const auto& step : steps)
        shown.push_back(step.shown);
    for (size_t i = 0; i < shown.size(); ++i)
        state.counters["ms_" + std::to_string(i + 1)] = shown[i];
    state.counters["median_ms"] = median(shown);
    reportSteps(state, steps, "");
}

/** Releases `slider` at alternately `first` and `second`, each time after a drag from where it
    stands, and times each release until its preview is shown. */
void runSliderReleases(benchmark::State& state, RunningProgram& program, SxSliderBase& slider, double first,
                       double second, const char* what)
{
    test_support::WindowMouse mouse(program.window());
    // A release where the drag began changes nothing and renders nothing: start with the other value.
    bool atFirst = std::abs(slider.getValue() - first) >= 0.005;
    std::vector<StepTimes> steps;
    double reached[2] = {first, second};
    for (auto _ : state)
    {
        const double target = atFirst ? first : second;
        atFirst = !atFirst;
        if (!dragAndRelease(program, mouse, slider, target))
        {
            state.SkipWithError("the slider's preview never showed");
            return;
        }
        reached[target == first ? 0 : 1] = slider.getValue(); // a pixel's worth from the target
        const StepTimes step = program.lastStep();
        steps.push_back(step);
        state.SetIterationTime(step.shown / 1000.0);
        printStep(what, int(steps.size()), step);
    }
    reportShownSteps(state, steps);
    state.SetLabel(juce::String::formatted("%s %.2f / %.2f", what, reached[0], reached[1]).toStdString());
    effect_bench::reportBesideGmic(state, photoWidth, photoHeight);
}
} // namespace

// The first preview after a photo opens: the bee photo first in the process (cold), then the still
// life (warm: a second photo in the same process), then the bee photo again (warm, the same picture
// as the cold one). "open_ms" is openImage's own time; the benchmark's time is the mean of the three.
static void BM_InProgramFirstPreviewAfterOpen(benchmark::State& state)
{
    if (!readyToStart(state))
        return;
    RunningProgram program;
    if (!program.started)
    {
        state.SkipWithError("the program did not start");
        return;
    }
    const juce::File photos[] = {program.bee, program.stillLife, program.bee};
    const char* const names[] = {"cold_", "warm_", "again_"};
    int index = 0;
    for (auto _ : state)
    {
        if (!program.open(photos[index]))
        {
            state.SkipWithError("the photo's preview never showed");
            return;
        }
        const StepTimes step = program.lastStep();
        state.SetIterationTime(step.shown / 1000.0);
        printStep(names[index], index + 1, step);
        state.counters[std::string(names[index]) + "open_ms"] = step.opened;
        reportSteps(state, {step}, names[index]);
        // The default stack's settings are random; the stroke size weighs most on the render.
        if (auto* pastel = program.findLayer<PastelEffect>())
            state.counters[std::string(names[index]) + "strokeSize"] = pastel->brushSize;
        ++index;
    }
    effect_bench::reportBesideGmic(state, photoWidth, photoHeight);
}
BENCHMARK(BM_InProgramFirstPreviewAfterOpen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The pastel's stroke size slider released: the pastel draws its strokes again over the kept paper.
static void BM_InProgramStrokeSizeRelease(benchmark::State& state)
{
    if (!readyToStart(state))
        return;
    RunningProgram program;
    if (!startWithPhoto(state, program))
        return;
    SxSliderBase* slider = shownStrokeSizeSlider(state, program);
    if (slider == nullptr)
        return;
    runSliderReleases(state, program, *slider, 0.30, 0.25, "stroke size");
}
BENCHMARK(BM_InProgramStrokeSizeRelease)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);

// The paper chosen in the layer panel, then its texture strength slider released: the paper lights
// its relief again and the pastel above it repaints onto it.
static void BM_InProgramPaperDepthRelease(benchmark::State& state)
{
    if (!readyToStart(state))
        return;
    RunningProgram program;
    if (!startWithPhoto(state, program))
        return;
    auto* paper = program.findLayer<CanvasEffectV2>();
    auto* panel = program.component().getLayerPanel();
    LayerItem* paperRow = nullptr;
    for (int i = 0; panel != nullptr && i < panel->getNumRows(); ++i)
        if (&panel->getRow(i)->getLayer() == paper)
            paperRow = panel->getRow(i);
    if (paper == nullptr || paperRow == nullptr)
    {
        state.SkipWithError("the layer panel shows no paper");
        return;
    }
    test_support::WindowMouse(program.window()).click(*paperRow);
    SxSliderBase* slider = nullptr;
    test_support::pumpUntil(
        [&]
        {
            slider = program.findShownSlider("canvasSlider", &paper->canvasDepth);
            return slider != nullptr && program.component().getPreviewRenderThread() == nullptr;
        });
    if (slider == nullptr)
    {
        state.SkipWithError("the paper's texture strength slider is not shown");
        return;
    }
    runSliderReleases(state, program, *slider, 0.50, 0.35, "texture strength");
}
BENCHMARK(BM_InProgramPaperDepthRelease)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);

// The pastel's stroke size slider released once, then undone and redone in turn (as Ctrl+Z and
// Ctrl+Shift+Z do): each step restores the pastel's settings only, so it should show its picture as
// fast as the release itself, over the kept paper.
static void BM_InProgramStrokeSizeUndoRedo(benchmark::State& state)
{
    if (!readyToStart(state))
        return;
    RunningProgram program;
    if (!startWithPhoto(state, program))
        return;
    SxSliderBase* slider = shownStrokeSizeSlider(state, program);
    if (slider == nullptr)
        return;
    // The fixed choices were set behind the undo store's back: they are its state before the release.
    program.component().recordUndoSnapshot();
    test_support::WindowMouse mouse(program.window());
    const double target = std::abs(slider->getValue() - 0.30) >= 0.005 ? 0.30 : 0.25;
    if (!dragAndRelease(program, mouse, *slider, target))
    {
        state.SkipWithError("the slider's preview never showed");
        return;
    }
    const StepTimes release = program.lastStep();
    printStep("release", 1, release);

    std::vector<StepTimes> steps;
    bool undoNext = true;
    for (auto _ : state)
    {
        program.component().timeline.begin();
        if (undoNext)
            program.component().undo();
        else
            program.component().redo();
        if (!program.waitUntilShownAndQuiet())
        {
            state.SkipWithError("the undone state's preview never showed");
            return;
        }
        const StepTimes step = program.lastStep();
        steps.push_back(step);
        state.SetIterationTime(step.shown / 1000.0);
        printStep(undoNext ? "undo" : "redo", int(steps.size()), step);
        undoNext = !undoNext;
    }
    reportShownSteps(state, steps);
    state.counters["release_ms"] = release.shown;
    state.SetLabel("stroke size undo / redo");
    effect_bench::reportBesideGmic(state, photoWidth, photoHeight);
}
BENCHMARK(BM_InProgramStrokeSizeUndoRedo)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);
