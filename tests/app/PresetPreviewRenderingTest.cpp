// The preset thumbnail renderer: shut off in the product, and with its gate open a pass over the
// preset list that draws each effect preset over the photo and hands the pictures to the browser,
// skipping layer presets and presets already drawn, and ending after the preset in hand when asked.
#include "AppTestSupport.h"

#include "app/GenericAppComponent.h"
#include "app/presets/PresetFile.h"
#include "app/presets/RenderPresetImagePreviewsThread.h"
#include "foundation/SxImageRgbaBytes.h"
#include "layers/CanvasEffectV2.h"
#include "layers/Layer.h"
#include "layers/PastelEffect.h"
#include "tests/support/RenderFaults.h"
#include "tests/support/SnapshotFiles.h"

using app_test::RealOpens;
using app_test::RecordingComponent;
using app_test::RunningApp;
using app_test::ScratchUserFolders;
using widgets_test::pump;
using widgets_test::pumpUntil;

namespace
{
struct OpenGate
{
    OpenGate() { RecordingComponent::rendersPresetPreviewsForTests = true; }
    ~OpenGate() { RecordingComponent::rendersPresetPreviewsForTests = false; }
};

bool waitForPreview(GenericAppComponent& component)
{
    return pumpUntil([&] { return component.getPreviewRenderThread() == nullptr && !component.isRenderInProgress(); },
                     400000);
}

/** Writes the component's stack as an effect preset. */
juce::File writeStackPreset(GenericAppComponent& component, const juce::File& folder, const juce::String& name,
                            const juce::String& extension = ".pre")
{
    SxPropertySet settings;
    component.getLayerManager()->saveLayerStack(settings, LayerPersistOptions{});
    const auto file = folder.getChildFile(name + extension);
    const auto bytes = presets::encodePresetFile(settings, juce::Image());
    folder.createDirectory();
    file.replaceWithData(bytes.getData(), bytes.getSize());
    return file;
}

/** A pass over `count` presets of the component's stack ("P0", "P1" ...) in `folder`, drawn over its
    working image. */
RenderPresetImagePreviewsThread::Job passOverStackPresets(GenericAppComponent& component, const juce::File& folder,
                                                          int count)
{
    RenderPresetImagePreviewsThread::Job job;
    job.picture = component.getWorkingImage()->clone();
    for (int i = 0; i < count; ++i)
        job.files.add(writeStackPreset(component, folder, "P" + juce::String(i)));
    job.effectClassName = component.getLayerManager()->firstEffectLayer()->getClassName();
    return job;
}

/** Gives the start's paper and pastel fixed values in place of their random ones: some random
    papers and strokes draw the fixture's smooth gradient close to the photo itself. */
void pinStackSettings(GenericAppComponent& component)
{
    auto* stack = component.getLayerManager();
    auto* paper = dynamic_cast<CanvasEffectV2*>(stack->getLayer(1));
    auto* pastel = dynamic_cast<PastelEffect*>(stack->getLayer(2));
    ASSERT_NE(paper, nullptr);
    ASSERT_NE(pastel, nullptr);
    paper->canvasStyle = 0;
    paper->canvasDepth = 0.4f;
    paper->canvasBlendStrength = 0.8f;
    paper->strokeSizeStrength = 0.7f;
    pastel->saturation = 0.35f;
    pastel->overlayStrength = 0.0f;
    pastel->brushSize = 0.5f;
    pastel->brushThickness = 0.7f;
    pastel->variation = 0.6f;
    pastel->seed = 20.0f;
}

double meanDifference(const juce::Image& a, const SxImageRgbaBytes& b)
{
    double sum = 0.0;
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x)
        {
            const auto p = a.getPixelAt(x, y);
            const uint8_t* q = b.data + ((size_t)y * (size_t)b.width + (size_t)x) * 4;
            sum += std::abs((int)p.getRed() - (int)q[1]) + std::abs((int)p.getGreen() - (int)q[2]) +
                   std::abs((int)p.getBlue() - (int)q[3]);
        }
    return sum / (3.0 * b.width * b.height);
}
} // namespace

TEST(PresetPreviews, TheProductNeverStartsTheRenderer)
{
    ScratchUserFolders folders;
    RealOpens real;
    RunningApp running;
    ASSERT_TRUE(running.waitForStartUp());
    auto& component = running.component();
    ASSERT_TRUE(component.openImage(app_test::writeTestPhoto(folders.scratch.file("photo.jpg"), 96, 64), false));
    ASSERT_TRUE(waitForPreview(component));
    component.startTimer(GenericAppComponent::presetPreviewTimer, 10);
    // The step runs once its timer fires; then it has long enough to (wrongly) start the renderer.
    pumpUntil([&] { return !component.isTimerRunning(GenericAppComponent::presetPreviewTimer); }, 10000);
    pump(300);
    EXPECT_EQ(component.getPresetPreviewThread(), nullptr);
    EXPECT_FALSE(component.isTimerRunning(GenericAppComponent::presetPreviewTimer)) << "the step stops its timer";
}

TEST(PresetPreviews, APassDrawsEachEffectPresetOverThePhotoOnce)
{
    ScratchUserFolders folders;
    RealOpens real;
    OpenGate gate;
    RunningApp running;
    ASSERT_TRUE(running.waitForStartUp());
    running.window().setSize(1100, 800);
    auto& component = running.component();
    ASSERT_TRUE(component.openImage(app_test::writeTestPhoto(folders.scratch.file("photo.jpg"), 240, 160), false));
    ASSERT_TRUE(waitForPreview(component));
    component.stopTimer(GenericAppComponent::presetPreviewTimer);
    pinStackSettings(component);
    if (HasFatalFailure())
        return;

    auto* browser = component.getPresetManager();
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(app_test::chooseUserPresets(*browser));
    const auto folder = browser->getCurrentPresetFolder();
    const auto first = writeStackPreset(component, folder, "A first");
    const auto second = writeStackPreset(component, folder, "B second");
    writeStackPreset(component, folder, "C layers", ".prel");
    browser->build();
    ASSERT_EQ(browser->getImageList()->getPresetFiles().size(), 3);

    component.startTimer(GenericAppComponent::presetPreviewTimer, 10);
    const auto& rendered = browser->getImageList()->getRenderedPreviews();
    ASSERT_TRUE(pumpUntil([&] { return rendered.size() == 2; }, 400000));
    auto* thread = component.getPresetPreviewThread();
    ASSERT_NE(thread, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return !thread->isThreadRunning(); }, 60000));
    pump(100);
    ASSERT_EQ(rendered.size(), 2u) << "the layer preset gets no picture";
    EXPECT_EQ(rendered[0]->file, first);
    EXPECT_EQ(rendered[1]->file, second);
    for (const auto& entry : rendered)
    {
        EXPECT_EQ(entry->image.getWidth(), RenderPresetImagePreviewsThread::thumbnailSide);
        EXPECT_EQ(entry->image.getHeight(), RenderPresetImagePreviewsThread::thumbnailSide);
    }
    // A drawing, not the photo: the square crop of the photo differs from it.
    SxImageRgbaBytes photoSquare(*component.getWorkingImage());
    photoSquare.crop(0, 0, 299, 299, 1);
    // These settings draw 8.6 levels away from the photo on average; the photo itself would be 0.
    const double leastDifferenceOfADrawing = 2.0;
    EXPECT_GT(meanDifference(rendered[0]->image, photoSquare), leastDifferenceOfADrawing);
    EXPECT_EQ(component.getLayerManager()->getNumLayers(), 3) << "the application's stack is untouched";
    EXPECT_TRUE(test_support::writeSnapshot(rendered[0]->image, "preset_preview.png"));

    // A second pass skips the presets already drawn.
    // The pass has started once its one-shot timer fired (the new thread may take the old one's
    // address, so the pointers say nothing).
    component.startTimer(GenericAppComponent::presetPreviewTimer, 10);
    ASSERT_TRUE(pumpUntil(
        [&]
        {
            return !component.isTimerRunning(GenericAppComponent::presetPreviewTimer) &&
                   component.getPresetPreviewThread() != nullptr;
        },
        10000));
    thread = component.getPresetPreviewThread();
    ASSERT_TRUE(pumpUntil([&] { return !thread->isThreadRunning(); }, 60000));
    EXPECT_EQ(thread->getRenderedCount(), 0);
    EXPECT_EQ(rendered.size(), 2u);

    // Deleting a preset stops the pass and starts another a second later.
    component.presetDeleted(second);
    EXPECT_EQ(component.getPresetPreviewThread(), nullptr);
    EXPECT_TRUE(component.isTimerRunning(GenericAppComponent::presetPreviewTimer));
}

TEST(PresetPreviews, AskedToExitThePassEndsAfterThePresetInHand)
{
    ScratchUserFolders folders;
    RealOpens real;
    RunningApp running;
    ASSERT_TRUE(running.waitForStartUp());
    auto& component = running.component();
    ASSERT_TRUE(component.openImage(app_test::writeTestPhoto(folders.scratch.file("photo.jpg"), 240, 160), false));
    ASSERT_TRUE(waitForPreview(component));

    auto job = passOverStackPresets(component, folders.scratch.file("presets"), 6);
    RenderPresetImagePreviewsThread thread(std::move(job));
    thread.startThread();
    ASSERT_TRUE(pumpUntil([&] { return thread.getRenderedCount() >= 1; }, 400000));
    thread.signalThreadShouldExit();
    ASSERT_TRUE(thread.waitForThreadToExit(400000));
    EXPECT_LE(thread.getRenderedCount(), 3) << "it ends after the preset it was drawing";
    std::lock_guard<std::mutex> guard(thread.getResults()->lock);
    EXPECT_FALSE(thread.getResults()->rendered.empty()) << "the last picture stays in the list";
}

TEST(PresetPreviews, APresetWhoseRenderFailsIsSkippedAndThePassGoesOn)
{
    ScratchUserFolders folders;
    RealOpens real;
    RunningApp running;
    ASSERT_TRUE(running.waitForStartUp());
    auto& component = running.component();
    component.workingSizeLimit = 320.0f;
    ASSERT_TRUE(component.openImage(app_test::writeTestPhoto(folders.scratch.file("photo.jpg"), 120, 80), false));
    ASSERT_TRUE(waitForPreview(component));

    auto job = passOverStackPresets(component, folders.scratch.file("presets"), 3);
    test_support::ScopedRenderFault fault("pastel strokes", test_support::RenderFault::outOfMemory);
    RenderPresetImagePreviewsThread thread(std::move(job));
    thread.startThread();
    ASSERT_TRUE(thread.waitForThreadToExit(400000));
    EXPECT_EQ(fault.reached(), 3);
    EXPECT_EQ(thread.getRenderedCount(), 2) << "the first failed, the others were drawn";
    std::lock_guard<std::mutex> guard(thread.getResults()->lock);
    EXPECT_EQ(thread.getResults()->rendered.size(), 2u);
}
