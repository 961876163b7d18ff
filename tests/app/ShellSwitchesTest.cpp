// The shell's branches for the maker's other products: with projects the open and save buttons
// offer a picture or a project, and without centred tools a layer's tool panel sits in the middle
// of the strip under the top bar.
#include "AppTestSupport.h"
#include "ShellTestSupport.h"

#include "app/FileDialogTypes.h"
#include "layers/Layer.h"
#include "widgets/SxCallOutBox.h"

using app_test::RecordingComponent;
using app_test::WindowMouse;
using widgets_test::pump;
using widgets_test::pumpUntil;

namespace
{
/** Sets the component's switches for the test's life. */
struct ShellSwitches
{
    // The switches are static, so they must be set before the component exists. Each test
    // therefore declares this object ahead of its program, which also keeps the values in force
    // until the program has been destroyed.
    ShellSwitches(bool projects, bool saveMenu, bool centredTools)
    {
        RecordingComponent::supportsProjectsForTests = projects;
        RecordingComponent::hasSaveMenuForTests = saveMenu;
        RecordingComponent::centresToolButtonsForTests = centredTools;
    }
    // Puts back fixed values, not the ones found at the start: projects off, save menu and centred
    // tools on. The dialog answer goes too, because its lambda refers to locals of the test that
    // has just ended.
    ~ShellSwitches()
    {
        RecordingComponent::supportsProjectsForTests = false;
        RecordingComponent::hasSaveMenuForTests = true;
        RecordingComponent::centresToolButtonsForTests = true;
        setFileDialogTestAnswer(nullptr);
    }
};

// Searches direct children only and gives nullptr when no name matches. The tests dereference the
// result at once, so the buttons must stay direct children of the component.
juce::Component* childNamed(juce::Component& parent, const juce::String& name)
{
    for (auto* child : parent.getChildren())
        if (child->getName() == name)
            return child;
    return nullptr;
}
} // namespace

TEST(ShellSwitches, WithProjectsTheOpenAndSaveButtonsOfferAPictureOrAProject)
{
    ShellSwitches switches(true, false, true);
    shell_test::ProgramWithPhoto program;
    ASSERT_TRUE(program.start());
    auto& component = program.running.component();
    juce::StringArray dialogs;
    const auto project = program.folders.scratch.file("answer.hhp");
    // Each request is noted as its title, a blank and its patterns, so the list shows both which
    // dialogs were asked for and in what order.
    setFileDialogTestAnswer(
        [&](const SxFileDialogRequest& request)
        {
            dialogs.add(request.title + " " + request.patterns);
            return project;
        });
    // From here the opens are only noted.
    RecordingComponent::opensForReal = false;
    component.fileToOpen = shell_test::writePhoto(program.folders.scratch.file("another photo.jpg"), 32, 24);
    // The content is no real project. That is enough here, since the open is only noted and nobody
    // reads the file.
    ASSERT_TRUE(project.replaceWithText("a project"));

    WindowMouse mouse(program.running.window());
    // Returns a bool for the caller to assert, as gtest's ASSERT macros cannot be used in a
    // function that returns a value. False means that the list was missing, had another name or
    // not exactly two items, or was not on the screen.
    const auto choose = [&](const char* button, const char* popoverName, int item) -> bool
    {
        mouse.click(*childNamed(component, button));
        auto* popover = component.getProjectImagePopover();
        if (popover == nullptr || popover->getName() != popoverName || popover->getNumItems() != 2)
            return false;
        if (popover->getCallOutBox() == nullptr || !popover->getCallOutBox()->isShowing())
            return false;
        mouse.click(popover->getItemButton(item));
        return true;
    };

    ASSERT_TRUE(choose("getPhotoButton", "openProjectImageComboBox", 0));
    // The first entry is the photo that start() opened, the second the one picked through the
    // list.
    EXPECT_EQ(component.openedImages.joinIntoString("|"),
              program.folders.scratch.file("small photo.jpg").getFullPathName() + "|" +
                  component.fileToOpen.getFullPathName());
    ASSERT_TRUE(choose("getPhotoButton", "openProjectImageComboBox", 1));
    // Compares the whole list, so it also shows that the picture choice before it asked for no
    // dialog through the test answer.
    EXPECT_EQ(dialogs, juce::StringArray("Image Selection *hhp;"));
    EXPECT_EQ(component.openedProjects, juce::StringArray(project.getFullPathName()));

    // Saving waits 100 ms for the list to close: the picture's dialog, then the project's.
    component.saveTarget = juce::File();
    ASSERT_TRUE(choose("savePhotoButton", "saveProjectImageComboBox", 0));
    EXPECT_TRUE(pumpUntil([&] { return component.proposedSaveFiles.size() == 1; }, 10000));
    ASSERT_TRUE(choose("savePhotoButton", "saveProjectImageComboBox", 1));
    EXPECT_TRUE(pumpUntil([&] { return dialogs.size() == 2; }, 10000));
    EXPECT_EQ(dialogs[1], "Save Project Location *.hhp;");
    // Keeps the message loop going a little longer, so that a share box opened late would still be
    // caught by the next check.
    pump(200);
    EXPECT_EQ(component.getShareBox(), nullptr) << "no save menu in this product";
}

TEST(ShellSwitches, TheProductOpensAPictureAtOnceAndItsSaveButtonOpensTheShareMenu)
{
    ShellSwitches switches(false, true, true);
    shell_test::ProgramWithPhoto program;
    ASSERT_TRUE(program.start());
    auto& component = program.running.component();
    RecordingComponent::opensForReal = false;
    component.fileToOpen = shell_test::writePhoto(program.folders.scratch.file("another photo.jpg"), 32, 24);
    WindowMouse mouse(program.running.window());
    mouse.click(*childNamed(component, "getPhotoButton"));
    EXPECT_EQ(component.getProjectImagePopover(), nullptr);
    // One open from start() and one from this click, with no list in between.
    EXPECT_EQ(component.openedImages.size(), 2);
    mouse.click(*childNamed(component, "savePhotoButton"));
    EXPECT_EQ(component.getProjectImagePopover(), nullptr);
    ASSERT_NE(component.getShareBox(), nullptr);
    component.closeSharePanel();
}

TEST(ShellSwitches, WithoutCentredToolsTheLayersToolPanelSitsInTheMiddleOfTheStrip)
{
    ShellSwitches switches(false, true, false);
    shell_test::ProgramWithPhoto program;
    ASSERT_TRUE(program.start());
    auto& component = program.running.component();
    auto* strip = component.findChildWithID("subToolBarComp");
    auto* inside = component.findChildWithID("subToolInsideControlComponent");
    ASSERT_NE(strip, nullptr);
    ASSERT_NE(inside, nullptr);
    Layer* layer = component.getLayerManager()->getSelectedLayer();
    ASSERT_NE(layer, nullptr);
    auto* panel = layer->toolPanel.getComponent();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getParentComponent(), inside);
    EXPECT_EQ(inside->getNumChildComponents(), 1) << "the tool strip of centred tools is taken out";
    // Both halves are rounded down separately, and the expected value has to do the same. With a
    // width of 600 and a panel of 201 this gives 300 - 100 = 200, while (600 - 201) / 2 would give
    // 199.
    EXPECT_EQ(panel->getX(), inside->getWidth() / 2 - panel->getWidth() / 2);
    EXPECT_EQ(panel->getHeight(), inside->getHeight());
    EXPECT_TRUE(strip->isVisible());
    EXPECT_TRUE(inside->isVisible());
    auto* topBar = component.findChildWithID("topBar");
    ASSERT_NE(topBar, nullptr);
    EXPECT_EQ(strip->getY(), topBar->getHeight());

    // A layer without a tool panel: the strip tucks under the top bar and both hide.
    component.showToolPanelInTheMiddle(nullptr);
    EXPECT_EQ(inside->getNumChildComponents(), 0);
    EXPECT_NE(layer->toolPanel.getComponent(), nullptr) << "the layer's panel is only taken out";
    EXPECT_FALSE(strip->isVisible());
    EXPECT_FALSE(inside->isVisible());
    // The strip moves up until its top is 30 pixels above the bar's lower edge. For a bar 50 high
    // at the top of the window it would go from 50 to 20.
    EXPECT_EQ(strip->getY(), topBar->getBottom() - 30);
}
