// The window while a preview renders: the effect sliders still take the mouse, a release during a
// render waits for it to end (the render reads the settings it started with), and the preview that
// follows renders the changed layer and those above it and shows it. A random drawing asked for
// meanwhile waits the same way, and so does Get Photo's key, unless a newer choice came.
#include "ShellTestSupport.h"

#include "app/AppCommands.h"
#include "app/BusyGate.h"
#include "app/presets/PresetImageList.h"
#include "app/presets/PresetImageListButton.h"
#include "app/presets/PresetManager.h"
#include "layers/Layer.h"
#include "layers/LayerManager.h"
#include "layers/PastelEffect.h"
#include "widgets/SxSlider.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace
{
/** A clear layer on top of the stack whose render waits at a gate the test opens, and notes the
    watched setting each time it renders: the test then knows a render is under way and what the
    render saw. */
class GateLayer : public Layer
{
public:
    explicit GateLayer(const float* watchedSetting) : watched(watchedSetting) {}
    juce::String getClassName() const override { return "GateLayer"; }
    Layer* createInstance() const override { return new GateLayer(watched); }

    void render(RenderContext* context) override
    {
        {
            std::unique_lock<std::mutex> guard(lock);
            seen.push_back(*watched);
            opened.wait(guard, [this] { return open; });
        }
        Layer::render(context);
    }

    void setOpen(bool shouldBeOpen)
    {
        {
            const std::lock_guard<std::mutex> guard(lock);
            open = shouldBeOpen;
        }
        opened.notify_all();
    }

    std::vector<float> renders()
    {
        const std::lock_guard<std::mutex> guard(lock);
        return seen;
    }

    /** Notes the watched setting at each randomising: what had changed before it. */
    void randomizeDefaults() override
    {
        const std::lock_guard<std::mutex> guard(lock);
        seenWhenRandomised.push_back(*watched);
    }

    std::vector<float> randomisations()
    {
        const std::lock_guard<std::mutex> guard(lock);
        return seenWhenRandomised;
    }

private:
    const float* watched;
    std::mutex lock;
    std::condition_variable opened;
    bool open = true;
    std::vector<float> seen, seenWhenRandomised;
};

/** The first slider on screen in the effect column that writes a setting of `layer`. */
SxSliderBase* findSliderOf(juce::Component& column, const Layer& layer, size_t layerSize)
{
    juce::Array<juce::Component*> all;
    sx::getAllDescendants(column, all);
    const auto* begin = reinterpret_cast<const char*>(&layer);
    for (auto* child : all)
        if (auto* slider = dynamic_cast<SxSliderBase*>(child); slider != nullptr && slider->isShowing())
        {
            const auto* field = reinterpret_cast<const char*>(slider->getValuePointer());
            if (field >= begin && field < begin + layerSize)
                return slider;
        }
    return nullptr;
}
/** The program with a photo open, its pastel and the pastel's first slider on screen, released by
    the window's mouse at a fraction of its width. */
struct PastelSliderProgram
{
    shell_test::ProgramWithPhoto program;
    GenericAppComponent* component = nullptr;
    LayerManager* manager = nullptr;
    PastelEffect* pastel = nullptr;
    SxSliderBase* slider = nullptr;
    std::unique_ptr<app_test::WindowMouse> mouse;
    std::vector<GateLayer*> gates;

    ~PastelSliderProgram()
    {
        // A test that stops half-way leaves a render held at a gate; shutting down waits for it.
        for (auto* gate : gates)
            gate->setOpen(true);
    }

    bool start()
    {
        if (!program.start())
            return false;
        component = &program.running.component();
        manager = component->getLayerManager();
        for (auto* layer : manager->getLayers())
            if (auto* found = dynamic_cast<PastelEffect*>(layer))
                pastel = found;
        if (pastel == nullptr)
            return false; // the default drawing is paper and pastel
        slider = findSliderOf(*component->getEffectControlComponent(), *pastel, sizeof(PastelEffect));
        mouse = std::make_unique<app_test::WindowMouse>(program.running.window());
        return slider != nullptr;
    }

    /** A gate layer the stack owns, opened when the program goes. */
    GateLayer* makeGate()
    {
        gates.push_back(new GateLayer(slider->getValuePointer()));
        return gates.back();
    }

    void releaseAt(double fraction)
    {
        const juce::Point<int> at(juce::roundToInt(slider->getWidth() * fraction), slider->getHeight() / 2);
        mouse->press(*slider, at);
        mouse->release(*slider, at);
    }
};
} // namespace

TEST(PreviewInput, ASliderReleasedDuringARenderIsTakenAfterItAndTheNextPreviewRendersOnlyWhatChanged)
{
    PastelSliderProgram program;
    ASSERT_TRUE(program.start()) << "the photo's preview, the pastel and its slider";
    auto& component = *program.component;
    SxSliderBase* slider = program.slider;
    auto releaseAt = [&](double fraction) { program.releaseAt(fraction); };
    auto* gate = program.makeGate();
    program.manager->appendLayer(gate);
    // Below the pastel, so its change leaves it be.
    auto* below = program.makeGate();
    program.manager->insertLayerBefore(below, program.pastel);

    // A release starts a render, held at the gate.
    gate->setOpen(false);
    releaseAt(0.2);
    const float first = *slider->getValuePointer();
    ASSERT_TRUE(widgets_test::pumpUntil([&] { return gate->renders().size() == 1; }, shell_test::previewMaxMs));
    EXPECT_EQ(gate->renders().back(), first);
    EXPECT_EQ(below->renders().size(), 1u);

    // Meanwhile the window takes the next release: the thumb moves, the setting the render reads
    // stays.
    releaseAt(0.8);
    const float second = float(slider->getValue());
    EXPECT_NE(second, first);
    EXPECT_EQ(*slider->getValuePointer(), first);
    EXPECT_NE(component.getPreviewRenderThread(), nullptr) << "the first render is still held";
    EXPECT_EQ(gate->renders().size(), 1u);

    // Let go, the held render ends and the next one renders the new setting and shows it.
    gate->setOpen(true);
    ASSERT_TRUE(shell_test::waitForPreview(component));
    EXPECT_EQ(*slider->getValuePointer(), second);
    const auto renders = gate->renders();
    ASSERT_EQ(renders.size(), 2u) << "one more render, not one per change nor none";
    EXPECT_EQ(renders.back(), second);
    EXPECT_EQ(below->renders().size(), 1u) << "the layer below the change is reused";
    EXPECT_FALSE(component.isRenderInProgress());
    ASSERT_NE(component.getLastComposite(), nullptr);
    EXPECT_EQ(component.getDocumentView()->getDocumentImage(), component.getLastComposite());
    EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

TEST(PreviewInput, ASliderReleasedDuringARenderStopsItBeforeTheLayersAboveAndTheNextShowsTheChange)
{
    PastelSliderProgram program;
    ASSERT_TRUE(program.start()) << "the photo's preview, the pastel and its slider";
    auto& component = *program.component;
    auto* manager = program.manager;
    SxSliderBase* slider = program.slider;
    auto releaseAt = [&](double fraction) { program.releaseAt(fraction); };
    // The gate holds the render below the pastel; the layer on top notes each render that got that far.
    auto* gate = program.makeGate();
    manager->insertLayerBefore(gate, program.pastel);
    auto* top = program.makeGate();
    manager->appendLayer(top);

    // Whatever the new layers set off is over before the test starts counting.
    ASSERT_TRUE(shell_test::waitForPreview(component));
    const auto gateBefore = gate->renders().size();
    gate->setOpen(false);
    gate->dirty = true; // the pastel's change leaves the layers below it clean
    releaseAt(0.2);
    ASSERT_TRUE(
        widgets_test::pumpUntil([&] { return gate->renders().size() == gateBefore + 1; }, shell_test::previewMaxMs));
    const auto topBefore = top->renders().size();

    releaseAt(0.8);
    const float second = float(slider->getValue());
    ASSERT_TRUE(widgets_test::pumpUntil([&] { return manager->isRenderCancelled(); }, shell_test::previewMaxMs))
        << "the render under way is asked to stop";

    gate->setOpen(true);
    ASSERT_TRUE(shell_test::waitForPreview(component));
    EXPECT_EQ(gate->renders().size(), gateBefore + 2) << "the held render and the one after it";
    const auto topRenders = top->renders();
    ASSERT_EQ(topRenders.size(), topBefore + 1) << "the held render stopped below the pastel";
    EXPECT_EQ(topRenders.back(), second);
    EXPECT_FALSE(component.isRenderInProgress());
    ASSERT_NE(component.getLastComposite(), nullptr);
    EXPECT_EQ(component.getDocumentView()->getDocumentImage(), component.getLastComposite());
}

TEST(PreviewInput, ARandomDrawingAskedForDuringARenderChangesTheStackOnlyAfterItAndInTurn)
{
    PastelSliderProgram program;
    ASSERT_TRUE(program.start()) << "the photo's preview, the pastel and its slider";
    auto& component = *program.component;
    auto* manager = program.manager;
    SxSliderBase* slider = program.slider;
    auto* gate = program.makeGate();
    manager->appendLayer(gate);
    // Randomised before the pastel: it sees whether the pastel's slider change came first.
    auto* below = program.makeGate();
    manager->insertLayerBefore(below, program.pastel);

    // A release starts a render, held at the gate.
    gate->setOpen(false);
    program.releaseAt(0.2);
    const float first = *slider->getValuePointer();
    ASSERT_TRUE(widgets_test::pumpUntil([&] { return gate->renders().size() == 1; }, shell_test::previewMaxMs));

    // Meanwhile a slider's change, then a random drawing (the window disables its button during a
    // render; the command is reached all the same).
    const auto layersBefore = manager->getLayers();
    program.releaseAt(0.8);
    const float second = float(slider->getValue());
    ASSERT_NE(second, first);
    component.applyRandomEffect();
    EXPECT_EQ(manager->getLayers(), layersBefore) << "no layer joins the stack the render reads";
    EXPECT_TRUE(below->randomisations().empty()) << "nor are its settings randomised";
    EXPECT_TRUE(gate->randomisations().empty());
    EXPECT_EQ(*slider->getValuePointer(), first);
    EXPECT_NE(component.getPreviewRenderThread(), nullptr) << "the first render is still held";

    // Let go, the held render ends, then the changes come in the order they were asked for.
    gate->setOpen(true);
    ASSERT_TRUE(shell_test::waitForPreview(component));
    const auto layersAfter = manager->getLayers();
    ASSERT_EQ(layersAfter.size(), layersBefore.size() + 1) << "the random drawing's layer joined";
    EXPECT_FALSE(layersBefore.contains(layersAfter.getLast()));
    EXPECT_EQ(below->randomisations(), std::vector<float>{second}) << "randomised once, after the slider's change";
    EXPECT_EQ(gate->randomisations().size(), 1u);
    EXPECT_FALSE(component.isRenderInProgress());
    ASSERT_NE(component.getLastComposite(), nullptr);
    EXPECT_EQ(component.getDocumentView()->getDocumentImage(), component.getLastComposite());
}

TEST(PreviewInput, GetPhotosKeyDuringARenderOpensTheDialogOnceItHasEnded)
{
    PastelSliderProgram program;
    ASSERT_TRUE(program.start()) << "the photo's preview, the pastel and its slider";
    auto& component = program.program.running.component();
    auto* peer = program.program.running.window().getPeer();
    ASSERT_NE(peer, nullptr);
    const auto pressCtrlO = [&] { peer->handleKeyPress(juce::KeyPress('O', juce::ModifierKeys::commandModifier, 0)); };

    // With nothing rendering the key opens the dialog at once (it is answered with no choice). On a
    // busy machine the start's own preview may still render.
    ASSERT_TRUE(shell_test::waitForPreview(component));
    ASSERT_TRUE(widgets_test::pumpUntil([&] { return shell_test::isActive(component, AppCommands::getPhoto); },
                                        shell_test::previewMaxMs));
    pressCtrlO();
    ASSERT_TRUE(widgets_test::pumpUntil([&] { return component.openDialogs == 1; }, 10000));

    // A render held at the gate shows its busy box, which switches the command off.
    auto* gate = program.makeGate();
    program.manager->appendLayer(gate);
    gate->setOpen(false);
    component.invalidatePreview();
    ASSERT_TRUE(widgets_test::pumpUntil([&] { return gate->renders().size() == 1; }, shell_test::previewMaxMs));
    ASSERT_FALSE(shell_test::isActive(component, AppCommands::getPhoto));
    pressCtrlO();
    pressCtrlO();
    widgets_test::pump(200);
    EXPECT_EQ(component.openDialogs, 1) << "no dialog over the render";

    // Its end opens the dialog, once for both presses.
    gate->setOpen(true);
    ASSERT_TRUE(widgets_test::pumpUntil([&] { return component.openDialogs == 2; }, shell_test::previewMaxMs))
        << "the presses during the render were dropped";
    component.invalidatePreview();
    ASSERT_TRUE(shell_test::waitForPreview(component));
    EXPECT_EQ(component.openDialogs, 2);
}

TEST(PreviewInput, GetPhotosKeyKeptDuringARenderYieldsToANewerChoiceAndWaitsWhileTheDocumentIsHeld)
{
    PastelSliderProgram program;
    ASSERT_TRUE(program.start()) << "the photo's preview, the pastel and its slider";
    auto& running = program.program.running;
    auto& component = running.component();
    auto* peer = running.window().getPeer();
    ASSERT_NE(peer, nullptr);
    const auto pressCtrlO = [&] { peer->handleKeyPress(juce::KeyPress('O', juce::ModifierKeys::commandModifier, 0)); };
    auto* row = component.getPresetManager() != nullptr ? component.getPresetManager()->getImageList() : nullptr;
    ASSERT_TRUE(row != nullptr && !row->getButtons().isEmpty()) << "the factory presets' row";
    const auto preset = row->getButtons().getFirst()->mPresetFile;
    auto& scratch = program.program.folders.scratch;
    const auto dropped = shell_test::writePhoto(scratch.file("dropped.jpg"), 48, 64);
    const auto handedOver = shell_test::writePhoto(scratch.file("handed over.jpg"), 56, 40);

    // A render held at its gate layer, as a photo's first drawing takes a while. Each is let go
    // before the test goes on, and the stack owns it.
    const float unwatched = 0.0f;
    const auto holdARender = [&]
    {
        auto* gate = new GateLayer(&unwatched);
        component.getLayerManager()->appendLayer(gate);
        gate->setOpen(false);
        component.invalidatePreview();
        EXPECT_TRUE(widgets_test::pumpUntil([&] { return gate->renders().size() == 1; }, shell_test::previewMaxMs));
        return gate;
    };
    const auto settled = [&]
    {
        return component.getPreviewRenderThread() == nullptr && !component.isRenderInProgress() &&
               !component.isTimerRunning(GenericAppComponent::loadPresetTimer);
    };

    // A choice made after the press wins: the dialog does not come after it. A press after a
    // click is the newer one.
    struct Choice
    {
        const char* what;
        std::function<void()> choose;
        bool pressedFirst;
    };
    const Choice choices[] = {
        {"a photo dropped", [&] { component.filesDropped({dropped.getFullPathName()}, 10, 10); }, true},
        {"a photo handed over", [&] { running.app->anotherInstanceStarted(handedOver.getFullPathName()); }, true},
        {"a preset clicked", [&] { component.presetChosen(preset); }, true},
        {"a preset clicked before the press", [&] { component.presetChosen(preset); }, false},
    };
    for (const auto& choice : choices)
    {
        SCOPED_TRACE(choice.what);
        const int dialogs = component.openDialogs;
        auto* gate = holdARender();
        if (!choice.pressedFirst)
            choice.choose();
        pressCtrlO();
        EXPECT_EQ(component.openDialogs, dialogs) << "no dialog over the render";
        // Let go first: an open stops the render and waits for it.
        gate->setOpen(true);
        if (choice.pressedFirst)
            choice.choose();
        ASSERT_TRUE(widgets_test::pumpUntil(settled, shell_test::previewMaxMs));
        widgets_test::pump(300);
        EXPECT_EQ(component.openDialogs, dialogs + (choice.pressedFirst ? 0 : 1));
    }
    EXPECT_EQ(component.getCurrentImageFile(), handedOver);

    // A save or a question holding the document when the render ends: the dialog comes once it
    // has let go.
    for (const auto hold : {BusyGate::Hold::work, BusyGate::Hold::question})
    {
        SCOPED_TRACE(hold == BusyGate::Hold::work ? "a save" : "a question");
        const int dialogs = component.openDialogs;
        auto* gate = holdARender();
        pressCtrlO();
        {
            const BusyGate::Scope held(component.getBusyGate(), hold);
            gate->setOpen(true);
            ASSERT_TRUE(widgets_test::pumpUntil(settled, shell_test::previewMaxMs));
            widgets_test::pump(300);
            EXPECT_EQ(component.openDialogs, dialogs) << "opened while the document was held";
        }
        EXPECT_TRUE(widgets_test::pumpUntil([&] { return component.openDialogs == dialogs + 1; }, 10000))
            << "the kept press was dropped";
        widgets_test::pump(100);
        EXPECT_EQ(component.openDialogs, dialogs + 1);
    }
}
