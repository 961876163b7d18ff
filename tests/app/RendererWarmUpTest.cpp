// At start the program renders a fresh document's stack once on a small picture of its own, so the
// first photo's preview finds the renderers set up; a photo opened meanwhile ends it.
#include "ShellTestSupport.h"

#include "app/RenderThreads.h"
#include "layers/Layer.h"
#include "layers/LayerManager.h"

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

TEST(RendererWarmUp, APhotoOpenedWhileItRendersStopsIt)
{
    ProgramWarmingUp program;
    ASSERT_TRUE(program.start());
    auto& component = program.running.component();
    // Whether it is still rendering or done, the open ends it and shows the photo's own preview.
    ASSERT_TRUE(shell_test::openSmallPhoto(program.running, program.folders));
    EXPECT_EQ(component.getRendererWarmUp(), nullptr);
    EXPECT_FALSE(component.isRenderInProgress());
    ASSERT_NE(component.getLastComposite(), nullptr);
    EXPECT_EQ(component.getDocumentView()->getDocumentImage(), component.getLastComposite());
}
