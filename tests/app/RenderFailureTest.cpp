// A render that throws (an allocation that fails, a GL failure) in the running program, on a worker
// or on the message thread: the window leaves its busy state and says why, a failed preview leaves
// the last picture, a failed full-size render writes nothing, and the next render draws what a fresh
// one draws.
#include "ShellTestSupport.h"

#include "app/presets/PresetFile.h"
#include "canvas/GenericAppDocument.h"
#include "foundation/SxImageRgbaBytes.h"
#include "layers/Layer.h"
#include "layers/LayerManager.h"
#include "layers/PastelEffect.h"
#include "tests/support/ImageRefs.h"
#include "tests/support/PictureComparison.h"
#include "tests/support/RenderFaults.h"
#include "widgets/SxAlerts.h"

using test_support::RenderFault;
using test_support::ScopedRenderFault;

namespace
{
PastelEffect* pastelOf(GenericAppComponent& component)
{
    auto* manager = component.getLayerManager();
    for (int i = 0; manager != nullptr && i < manager->getNumLayers(); ++i)
        if (auto* pastel = dynamic_cast<PastelEffect*>(manager->getLayer(i)))
            return pastel;
    return nullptr;
}

/** Takes the named alert off the window; returns its message, or "" when there was none. */
juce::String takeAlert(GenericAppComponent& component, const juce::String& identifier)
{
    auto* alert = dynamic_cast<SxAlertComponent*>(shell_test::findAlert(component, identifier));
    if (alert == nullptr)
        return {};
    const juce::String message = alert->getMessage().mText;
    delete alert;
    component.removeModalChild(nullptr);
    return message;
}

bool isBusy(GenericAppComponent& component)
{
    return component.isRenderInProgress() || component.getPreviewRenderThread() != nullptr ||
           component.getActivityIndicator() != nullptr;
}

/** The preview drawn from nothing kept: what the one after a failure must equal. */
ImageRef freshPreview(GenericAppComponent& component)
{
    auto* manager = component.getLayerManager();
    for (int i = 0; i < manager->getNumLayers(); ++i)
        manager->getLayer(i)->releaseCachedImages();
    manager->markAllDirty();
    component.invalidatePreview();
    EXPECT_TRUE(shell_test::waitForPreview(component));
    return ImageRef(component.getLastComposite() != nullptr ? component.getLastComposite()->clone() : nullptr);
}
} // namespace

TEST(RenderFailure, AFailedPreviewLeavesTheLastPictureSaysWhyAndTheNextDrawsAsAFreshOne)
{
    shell_test::ProgramWithPhoto program;
    ASSERT_TRUE(program.start());
    auto& component = program.running.component();
    auto* pastel = pastelOf(component);
    ASSERT_NE(pastel, nullptr);

    const struct
    {
        const char* step;
        RenderFault fault;
        const char* told;
    } cases[] = {{"pastel underpainting", RenderFault::outOfMemory, "not enough memory"},
                 {"pastel strokes", RenderFault::glFailure, "GL error 0x505"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.step);
        const juce::Image shown = component.getDocumentView()->getDisplayedPicture().createCopy();
        {
            ScopedRenderFault fault(c.step, c.fault);
            // The colour enhance makes the photo's steps again, the brush size the strokes.
            pastel->saturation = pastel->saturation > 0.5f ? 0.2f : 0.8f;
            pastel->brushSize = pastel->brushSize > 0.5f ? 0.3f : 0.7f;
            pastel->markDirty();
            component.invalidatePreview();
            ASSERT_TRUE(shell_test::waitForPreview(component));
            EXPECT_EQ(fault.reached(), 1);
        }
        EXPECT_FALSE(isBusy(component));
        EXPECT_TRUE(component.getLastRenderProblem().contains(c.told)) << component.getLastRenderProblem();
        const juce::String message = takeAlert(component, "renderFailedAlert");
        EXPECT_TRUE(message.contains("The preview could not be drawn.") && message.contains(c.told)) << message;
        EXPECT_TRUE(samePixels(component.getDocumentView()->getDisplayedPicture(), shown)) << "the last picture stays";

        component.invalidatePreview();
        ASSERT_TRUE(shell_test::waitForPreview(component));
        EXPECT_TRUE(component.getLastRenderProblem().isEmpty());
        ASSERT_NE(component.getLastComposite(), nullptr);
        ImageRef next(component.getLastComposite()->clone());
        EXPECT_FALSE(samePixels(component.getDocumentView()->getDisplayedPicture(), shown)) << "the change shows";
        ImageRef fresh = freshPreview(component);
        ASSERT_NE(fresh, nullptr);
        EXPECT_TRUE(next->equals(*fresh));
    }
}

TEST(RenderFailure, ARenderOnTheMessageThreadThatThrowsLeavesTheWindowUsableAndSaysWhy)
{
    shell_test::ProgramWithPhoto program;
    ASSERT_TRUE(program.start());
    auto& component = program.running.component();
    ASSERT_NE(component.getLastComposite(), nullptr);
    const juce::Image drawing = component.getDocumentView()->getDisplayedPicture().createCopy();

    // The paper's pass runs in every render of the stack, also when no layer is dirty; it fails
    // only where the window renders for itself, so a worker's render passes.
    const std::function<void()> failHere = []
    {
        if (juce::MessageManager::existsAndIsCurrentThread())
            ScopedRenderFault::throwFault(RenderFault::glFailure);
    };
    const struct
    {
        const char* render;
        std::function<void()> run;
    } cases[] = {
        {"the composite after the worker's preview",
         [&]
         {
             component.invalidatePreview();
             EXPECT_TRUE(shell_test::waitForPreview(component));
         }},
        {"a region while a brush paints", [&] { component.renderRegionNow(SxRect(4.0f, 4.0f, 60.0f, 40.0f), false); }},
        {"the drawing shown again after the photo",
         [&]
         {
             component.showSourceImage(true);
             component.showSourceImage(false);
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.render);
        {
            ScopedRenderFault fault("paper finishing pass", failHere, 0);
            c.run();
            EXPECT_GE(fault.reached(), 1);
        }
        EXPECT_FALSE(isBusy(component));
        EXPECT_TRUE(component.getLastRenderProblem().contains("GL error 0x505")) << component.getLastRenderProblem();
        const juce::String message = takeAlert(component, "renderFailedAlert");
        EXPECT_TRUE(message.contains("The preview could not be drawn.") && message.contains("GL error 0x505"))
            << message;
        EXPECT_EQ(shell_test::findAlert(component, "renderFailedAlert"), nullptr) << "one alert tells it";
        EXPECT_TRUE(samePixels(component.getDocumentView()->getDisplayedPicture(), drawing))
            << "the last picture stays";

        // Every layer renders again, and the next preview draws the same picture.
        component.invalidatePreview();
        ASSERT_TRUE(shell_test::waitForPreview(component));
        EXPECT_TRUE(component.getLastRenderProblem().isEmpty());
        EXPECT_TRUE(samePixels(component.getDocumentView()->getDisplayedPicture(), drawing));
    }

    // Saving a preset draws its picture on the saving worker: the preset is saved with a plain one.
    const juce::ScopedValueSetter<bool> realWrites(app_test::RecordingComponent::writesPresetsForReal, true);
    ScopedRenderFault fault("paper finishing pass", RenderFault::outOfMemory, 0);
    ASSERT_TRUE(component.writePresetFile("Undrawn", presets::effectPreset));
    EXPECT_GE(fault.reached(), 1);
    ASSERT_TRUE(
        widgets_test::pumpUntil([&] { return shell_test::findAlert(component, "PresetPictureNotDrawn") != nullptr; }));
    const juce::String message = takeAlert(component, "PresetPictureNotDrawn");
    EXPECT_TRUE(message.contains("The preset was saved without its picture.") && message.contains("not enough memory"))
        << message;
    EXPECT_FALSE(isBusy(component));
}

TEST(RenderFailure, AFailedFullSizeRenderWritesNothingAndSaysCannotSaveImage)
{
    shell_test::ProgramWithPhoto program;
    ASSERT_TRUE(program.start());
    auto& component = program.running.component();
    const auto target = program.folders.scratch.file("kept.png");
    component.saveTarget = target;
    component.saveImage();
    ASSERT_TRUE(target.existsAsFile());
    juce::MemoryBlock before;
    ASSERT_TRUE(target.loadFileAsData(before));
    auto* pastel = pastelOf(component);
    ASSERT_NE(pastel, nullptr);
    pastel->brushSize = pastel->brushSize > 0.5f ? 0.3f : 0.7f;
    pastel->markDirty();

    {
        // The full-size photo is too small for strokes: the smoothing fails.
        ScopedRenderFault fault("pastel underpainting", RenderFault::outOfMemory);
        component.saveImage();
        EXPECT_GE(fault.reached(), 1);
    }
    EXPECT_FALSE(isBusy(component));
    EXPECT_EQ(component.getLastWrittenPicture(), juce::File());
    juce::MemoryBlock after;
    ASSERT_TRUE(target.loadFileAsData(after));
    EXPECT_EQ(after, before) << "the older file stays as it was";
    const juce::String message = takeAlert(component, "saveFailedAlert");
    EXPECT_TRUE(message.contains("nothing was saved") && message.contains("not enough memory")) << message;
    ASSERT_NE(component.getLastComposite(), nullptr) << "the preview was drawn again";
    EXPECT_EQ(component.getDocumentView()->getDocumentImage(), component.getLastComposite());

    // The next save draws and writes.
    component.saveImage();
    EXPECT_EQ(component.getLastWrittenPicture(), target);
    ASSERT_TRUE(target.loadFileAsData(after));
    EXPECT_NE(after, before);

    // The drawing run tells the standard error, and writes nothing (its status follows from that).
    const auto drawing = program.folders.scratch.file("drawn.png");
    component.setAutomation(component.getCurrentImageFile().getFullPathName(), drawing.getFullPathName());
    ScopedRenderFault fault("pastel underpainting", RenderFault::glFailure, 0);
    ::testing::internal::CaptureStderr();
    component.runAutomation();
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(told.find("Tamsor: The drawing could not be made, so nothing was saved. GL error 0x505"),
              std::string::npos)
        << told;
    int lines = 0;
    for (const auto& line : juce::StringArray::fromLines(juce::String(told)))
        lines += line.startsWith("Tamsor:") ? 1 : 0;
    EXPECT_EQ(lines, 1) << "the failure once: " << told;
    EXPECT_FALSE(drawing.exists());
    EXPECT_FALSE(component.getLastWrittenPicture().existsAsFile());
}
