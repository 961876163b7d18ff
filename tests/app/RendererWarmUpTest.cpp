// At start the program renders a fresh document's stack once on a small picture of its own, so the
// first photo's preview finds the renderers set up; a photo opened meanwhile ends it.
#include "ShellTestSupport.h"

#include "app/RenderThreads.h"
#include "layers/CanvasEffectV2.h"
#include "layers/Layer.h"
#include "layers/LayerManager.h"
#include "layers/PastelEffect.h"
#include "tests/support/RenderFaults.h"

#include <atomic>
#include <stdexcept>
#include <thread>

namespace
{
/** Turns the warm-up on for one test: the other tests start without it. */
struct WarmUpOn
{
    WarmUpOn() { app_test::RecordingComponent::warmsUpRenderersForTests = true; }
    ~WarmUpOn() { app_test::RecordingComponent::warmsUpRenderersForTests = false; }
};

/** The program started with the warm-up on, once it has made its warm-up thread. */
struct ProgramWarmingUp
{
    WarmUpOn on;
    app_test::ScratchUserFolders folders;
    app_test::RealOpens real;
    app_test::RunningApp running;

    bool start()
    {
        return running.waitForStartUp() &&
               widgets_test::pumpUntil([&] { return running.component().getRendererWarmUp() != nullptr; }, 30000);
    }
};
} // namespace

TEST(RendererWarmUp, TheStartRendersAFreshDocumentsStackOnceAndTheFirstPhotoEndsIt)
{
    ProgramWarmingUp program;
    ASSERT_TRUE(program.start());
    auto& component = program.running.component();
    const RendererWarmUpThread& warmUp = *component.getRendererWarmUp();

    const LayerManager& stack = warmUp.getStack();
    juce::StringArray classes;
    for (int i = 1; i < stack.getNumLayers(); ++i)
        classes.add(stack.getLayer(i)->getClassName());
    EXPECT_EQ(classes, juce::StringArray({"CanvasEffectV2", "PastelEffect"})) << "the paper and the first medium";
    ASSERT_TRUE(widgets_test::pumpUntil([&] { return !warmUp.isThreadRunning(); }, 400000));
    for (int i = 1; i < stack.getNumLayers(); ++i)
    {
        SCOPED_TRACE(classes[i - 1].toStdString());
        EXPECT_FALSE(stack.getLayer(i)->dirty) << "rendered";
        EXPECT_NE(stack.getLayer(i)->outputImage, nullptr);
    }
    EXPECT_EQ(component.getLayerManager()->getNumLayers(), 0) << "the document itself is untouched";

    ASSERT_TRUE(shell_test::openSmallPhoto(program.running, program.folders));
    EXPECT_EQ(component.getRendererWarmUp(), nullptr);
    ASSERT_NE(component.getLastComposite(), nullptr);
}

namespace
{
/** Holds the warm-up at the start of its render until it is told to stop, and counts the pastel's
    stroke passes the warm-up itself reaches (the photo's preview draws its own). */
struct WarmUpHeldAtItsStart
{
    static inline std::atomic<int> warmUpStrokePasses{0};
    static inline std::atomic<bool> held{false};

    WarmUpHeldAtItsStart()
    {
        warmUpStrokePasses = 0;
        held = false;
        sxSetFaultHook(&reach);
    }
    ~WarmUpHeldAtItsStart() { sxSetFaultHook(nullptr); }

    static void reach(const char* step)
    {
        auto* thread = juce::Thread::getCurrentThread();
        const bool warmUp = thread != nullptr && thread->getThreadName() == "Preparing renderers";
        if (warmUp && juce::String(step) == "warm-up render")
        {
            held = true;
            // The cancel lands after the thread looked whether it should end, before the stack renders.
            while (!juce::Thread::currentThreadShouldExit())
                std::this_thread::yield();
        }
        else if (warmUp && juce::String(step) == "pastel strokes")
        {
            ++warmUpStrokePasses;
        }
    }
};
} // namespace

TEST(RendererWarmUp, APhotoOpenedWhileItRendersStopsIt)
{
    WarmUpHeldAtItsStart hold;
    ProgramWarmingUp program;
    ASSERT_TRUE(program.start());
    auto& component = program.running.component();
    ASSERT_TRUE(widgets_test::pumpUntil([] { return WarmUpHeldAtItsStart::held.load(); }));
    // The open ends it and shows the photo's own preview; the warm-up drew no strokes.
    ASSERT_TRUE(shell_test::openSmallPhoto(program.running, program.folders));
    EXPECT_EQ(component.getRendererWarmUp(), nullptr);
    EXPECT_EQ(WarmUpHeldAtItsStart::warmUpStrokePasses.load(), 0) << "the render stopped before the pastel";
    EXPECT_FALSE(component.isRenderInProgress());
    ASSERT_NE(component.getLastComposite(), nullptr);
    EXPECT_EQ(component.getDocumentView()->getDocumentImage(), component.getLastComposite());
}

TEST(RendererWarmUp, ACancelJustBeforeItsRenderStopsItBeforeTheFirstLayer)
{
    CanvasEffectV2 paper;
    PastelEffect pastel;
    RendererWarmUpThread warmUp({&paper, &pastel}, nullptr);
    test_support::ScopedRenderFault cancelThere("warm-up render", [&warmUp] { warmUp.cancel(); });
    warmUp.startThread();
    ASSERT_TRUE(widgets_test::pumpUntil([&] { return !warmUp.isThreadRunning(); }));
    EXPECT_EQ(cancelThere.reached(), 1);
    const LayerManager& stack = warmUp.getStack();
    ASSERT_EQ(stack.getNumLayers(), 3);
    for (int i = 1; i < stack.getNumLayers(); ++i)
    {
        SCOPED_TRACE(stack.getLayer(i)->getClassName().toStdString());
        EXPECT_TRUE(stack.getLayer(i)->dirty) << "not rendered";
        EXPECT_EQ(stack.getLayer(i)->outputImage, nullptr);
    }
}

TEST(RendererWarmUp, NoControlReachesTheStackItRendersWithoutTheSettingsGate)
{
    CanvasEffectV2 paper;
    PastelEffect pastel;
    RendererWarmUpThread warmUp({&paper, &pastel}, nullptr);
    const LayerManager& stack = warmUp.getStack();
    ASSERT_EQ(stack.getNumLayers(), 3);
    for (int i = 1; i < stack.getNumLayers(); ++i)
    {
        SCOPED_TRACE(stack.getLayer(i)->getClassName().toStdString());
        EXPECT_THROW(stack.getLayer(i)->buildControlPanel(), std::logic_error);
        EXPECT_FALSE(stack.getLayer(i)->hasControls());
    }
}

TEST(RenderThreadsAtExit, ShuttingDownWhileAPreviewRendersJoinsItBeforeTheComponentGoes)
{
    // The preview calls back into the component (its size limit, its scale) through virtual
    // functions: a render still running while the component's destruction begins races with it.
    shell_test::ProgramWithPhoto program;
    ASSERT_TRUE(program.start());
    auto& component = program.running.component();
    component.getLayerManager()->markAllDirty();
    component.invalidatePreview();
    ASSERT_NE(component.getPreviewRenderThread(), nullptr);
    component.shutDown();
    EXPECT_EQ(component.getPreviewRenderThread(), nullptr);
    EXPECT_FALSE(component.isRenderInProgress());
    EXPECT_EQ(component.getActivityIndicator(), nullptr);
}
