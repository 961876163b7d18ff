// The layer panel inside the running program: with a photo open, the user adds Chalk from the
// pop-over, duplicates it, hides the copy, drags a row and undoes the drag, and the stack, the
// rows and the preview follow each step. Leaves a picture of the panel in the build folder.
#include "AppTestSupport.h"

#include "app/layerpanel/LayerController.h"
#include "canvas/GenericAppDocument.h"
#include "foundation/SxImageFormats.h"
#include "layers/Layer.h"
#include "tests/support/GoldenImages.h"
#include "tests/support/SnapshotFiles.h"
#include "widgets/SxImageComponents.h"
#include "widgets/SxPopoverComboBox.h"

using app_test::RealOpens;
using app_test::RunningApp;
using app_test::ScratchUserFolders;
using app_test::WindowMouse;
using widgets_test::pump;
using widgets_test::pumpUntil;

namespace
{
juce::StringArray typeNames(LayerManager& manager)
{
    juce::StringArray names;
    for (int i = 1; i < manager.getNumLayers(); ++i)
        names.add(manager.getLayer(i)->getLayerName());
    return names;
}

/** A component by name and class, for a failure's message. */
std::string describe(const juce::Component* component)
{
    if (component == nullptr)
        return "none";
    return (component->getName() + " (" + typeid(*component).name() + ")").toStdString();
}

bool rowsFollowStack(LayerController& panel, LayerManager& manager)
{
    if (panel.getNumRows() != manager.getNumLayers() - 1)
        return false;
    for (int i = 0; i < panel.getNumRows(); ++i)
        if (&panel.getRow(i)->getLayer() != manager.getLayer(i + 1))
            return false;
    return true;
}
} // namespace

TEST(LayerPanelApp, TheStackFollowsThePanelAndUndo)
{
    ScratchUserFolders folders;
    RealOpens real;
    RunningApp running;
    ASSERT_TRUE(running.waitForStartUp());
    // Tall enough for the rows to fit in the panel without scrolling.
    running.window().setSize(1024, 1150);
    auto& component = running.component();
    auto& manager = *component.getLayerManager();
    auto* panel = component.getLayerPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getComponentID(), "layerContainer");
    EXPECT_EQ(panel->getParentComponent(), component.getEffectControlComponent()) << "the upper half of the column";

    auto waitForPreview = [&]
    {
        return pumpUntil(
            [&]
            {
                return component.getPreviewRenderThread() == nullptr && !panel->getAnimator().isAnimating() &&
                       !panel->isTimerRunning(LayerController::rerenderAfterDragTimer);
            },
            400000);
    };

    juce::Image photo(juce::Image::RGB, 96, 64, true);
    {
        juce::Graphics g(photo);
        g.setGradientFill(juce::ColourGradient(juce::Colours::orange, 0, 0, juce::Colours::darkblue, 96, 64, false));
        g.fillAll();
    }
    const auto file = folders.scratch.file("photo.jpg");
    {
        SxJPEGImageFormat format;
        juce::FileOutputStream out(file);
        ASSERT_TRUE(format.writeImageToStream(photo, out));
    }
    // Each step renders the stack again: a small working image keeps that cheap.
    component.workingSizeLimit = 320.0f;
    ASSERT_TRUE(component.openImage(file, false));
    ASSERT_TRUE(waitForPreview());
    const auto opened = typeNames(manager);
    ASSERT_EQ(opened, juce::StringArray({"Paper", "Pastel"}));
    ASSERT_TRUE(rowsFollowStack(*panel, manager));

    WindowMouse mouse(running.window());
    ASSERT_GE(panel->getScroller()->getHeight(), 4 * 42);

    // Add Chalk from the pop-over.
    mouse.click(*panel->getAddLayerButton());
    auto* popover = panel->getPopover();
    ASSERT_NE(popover, nullptr);
    const int chalk = component.getAddLayerNames().indexOf("Chalk");
    ASSERT_GE(chalk, 0);
    ASSERT_EQ(popover->getNumItems(), component.getAddLayerNames().size());
    mouse.click(popover->getItemButton(chalk));
    ASSERT_TRUE(waitForPreview());
    EXPECT_EQ(typeNames(manager), juce::StringArray({"Paper", "Pastel", "Chalk"}));
    EXPECT_TRUE(rowsFollowStack(*panel, manager));
    EXPECT_EQ(manager.getSelectedLayer(), manager.getLayer(3));

    // Duplicate it.
    mouse.click(*panel->getDuplicateLayerButton());
    ASSERT_NE(panel->getPopover(), nullptr);
    mouse.click(panel->getPopover()->getItemButton(0));
    ASSERT_TRUE(waitForPreview());
    EXPECT_EQ(typeNames(manager), juce::StringArray({"Paper", "Pastel", "Chalk", "Chalk copy"}));
    EXPECT_TRUE(rowsFollowStack(*panel, manager));

    // Hide the copy.
    mouse.click(*panel->getRow(3)->getVisibilityBox());
    ASSERT_TRUE(waitForPreview());
    EXPECT_FALSE(manager.getLayer(4)->isVisible());
    const auto beforeDrag = typeNames(manager);

    // Drag the top row (the copy) below Pastel.
    auto& topRow = *panel->getRow(3);
    mouse.press(topRow, {60, 20});
    ASSERT_TRUE(pumpUntil([&] { return panel->isInReorderMode(); }, 60000))
        << "modal: " << describe(juce::Component::getCurrentlyModalComponent()) << ", under the mouse: "
        << describe(juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse());
    for (int y = 30; y <= 105; y += 15)
        mouse.dragTo(*panel->getListContainer(), {61, y});
    mouse.release(*panel->getListContainer(), {61, 105});
    ASSERT_TRUE(waitForPreview());
    EXPECT_EQ(typeNames(manager), juce::StringArray({"Paper", "Chalk copy", "Pastel", "Chalk"}));
    EXPECT_TRUE(rowsFollowStack(*panel, manager));

    // Undo takes the drag back; the rows are made again for the restored stack.
    component.undo();
    ASSERT_TRUE(waitForPreview());
    EXPECT_EQ(typeNames(manager), beforeDrag);
    EXPECT_TRUE(rowsFollowStack(*panel, manager));
    EXPECT_FALSE(manager.getLayer(4)->isVisible()) << "the hidden copy stays hidden";

    mouse.click(*panel->getRow(2));
    ASSERT_TRUE(waitForPreview());
    ASSERT_TRUE(pumpUntil(
        [&]
        {
            for (int i = 0; i < panel->getNumRows(); ++i)
                if (panel->getRow(i)->getAlpha() < 1.0f)
                    return false;
            return true;
        },
        10000));
    const auto picture = panel->createComponentSnapshot(panel->getLocalBounds());
    EXPECT_TRUE(test_support::writeSnapshot(picture, "layer_panel.png"));
    EXPECT_TRUE(test_support::writeSnapshot(running.window().createComponentSnapshot(running.window().getLocalBounds()),
                                            "layer_panel_window.png"));
    EXPECT_TRUE(test_support::matchesGolden(picture, "app/layer_panel", test_support::golden::textRendering));

    // Before the panel deletes layers a running preview stops, and the view lets go of the
    // composite the top layer owns.
    component.requestPreviewRender(false, nullptr);
    ASSERT_NE(component.getPreviewRenderThread(), nullptr);
    component.prepareStackChange(true);
    EXPECT_EQ(component.getPreviewRenderThread(), nullptr);
    EXPECT_FALSE(component.isRenderInProgress());
    EXPECT_EQ(component.getDocumentView()->getDocumentImage(), component.getWorkingImage());
    component.invalidatePreview();
    ASSERT_TRUE(waitForPreview());
    mouse.click(*panel->getRow(2));
    ASSERT_TRUE(waitForPreview());

    // The layers saved as the defaults come back when the user resets and confirms.
    const auto saved = typeNames(manager);
    auto choose = [&](int item)
    {
        mouse.click(*panel->getDuplicateLayerButton());
        ASSERT_NE(panel->getPopover(), nullptr);
        mouse.click(panel->getPopover()->getItemButton(item));
    };
    // The program confirms with a modal message box of its own; a timer closes it from inside
    // that box's loop.
    struct MessageCloser : juce::Timer
    {
        bool closed = false;
        void timerCallback() override
        {
            if (auto* alert = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
                alert != nullptr && alert->getName() == "Default Settings")
            {
                alert->exitModalState(0);
                closed = true;
                stopTimer();
            }
        }
    } closer;
    closer.startTimer(50);
    choose(3);
    ASSERT_TRUE(pumpUntil([&] { return closer.closed; }, 10000));
    EXPECT_TRUE(component.getSettings()->getValue("startupLayerSettings").isNotEmpty());
    mouse.click(*panel->getRemoveLayerButton());
    ASSERT_TRUE(waitForPreview());
    ASSERT_NE(typeNames(manager), saved);
    choose(1);
    ASSERT_TRUE(
        pumpUntil([] { return dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent()); }));
    juce::Component::getCurrentlyModalComponent()->exitModalState(1);
    // The answer arrives through the message loop.
    EXPECT_TRUE(pumpUntil([&] { return typeNames(manager) == saved; }, 20000))
        << typeNames(manager).joinIntoString(",");
    ASSERT_TRUE(waitForPreview());
    EXPECT_TRUE(rowsFollowStack(*panel, manager));
}
