#include "ShellTestSupport.h"

#include "app/AppCommands.h"
#include "tests/support/ExchangeRequests.h"
#include "tests/support/GoldenImages.h"
#include "tests/support/SnapshotFiles.h"
#include "tests/support/SpawnedProcess.h"
#include "tests/support/TempFolder.h"
#include "widgets/SxSlider.h"

#include <cstdlib>
#include <functional>
#include <string>

using app_test::RunningApp;
using app_test::ScratchUserFolders;
using shell_test::isActive;

namespace
{
namespace cmd = AppCommands;

/** The texts of a menu's items, separators as "-". */
juce::StringArray menuTexts(GenericAppComponent& component, int index)
{
    juce::StringArray texts;
    const auto menu = component.getMenuForIndex(index, {});
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        texts.add(it.getItem().isSeparator ? juce::String("-") : it.getItem().text);
    return texts;
}

juce::Array<juce::CommandID> activeCommands(GenericAppComponent& component)
{
    juce::Array<juce::CommandID> all, active;
    component.getAllCommands(all);
    for (auto id : all)
        if (isActive(component, id))
            active.add(id);
    return active;
}
} // namespace

TEST(MenuCommands, EnabledStatesFollowThePhotoAndModalChildren)
{
    ScratchUserFolders folders;
    app_test::RealOpens real;
    RunningApp running;
    ASSERT_TRUE(running.waitForStartUp());
    auto& component = running.component();

    // Before a photo only the commands that need no interface run.
    const juce::Array<juce::CommandID> withoutPhoto{
        cmd::getPhoto, cmd::openProject, cmd::newProject,    cmd::preferences,     cmd::hidePanels,
        cmd::about,    cmd::makerInfo,   cmd::makerProducts, cmd::checkForUpdates, cmd::revealPresetFolder};
    EXPECT_EQ(activeCommands(component), withoutPhoto);

    ASSERT_TRUE(shell_test::openSmallPhoto(running, folders));
    EXPECT_EQ(activeCommands(component).size(), 28) << "every command with a photo open";

    // A modal child switches the interface off: Get Photo too, since a picture is shown.
    juce::Component child;
    component.addAndMakeVisible(child);
    component.showModalChild(child, 0);
    EXPECT_EQ(activeCommands(component),
              (juce::Array<juce::CommandID>{cmd::openProject, cmd::newProject, cmd::preferences, cmd::hidePanels,
                                            cmd::about, cmd::makerInfo, cmd::makerProducts, cmd::checkForUpdates,
                                            cmd::revealPresetFolder}));
    component.removeModalChild(&child);
    EXPECT_TRUE(isActive(component, cmd::saveImage));

    // A lock keeps the zoom commands.
    component.lockInterface(3);
    EXPECT_TRUE(isActive(component, cmd::zoomIn));
    EXPECT_TRUE(isActive(component, cmd::actualSize));
    EXPECT_FALSE(isActive(component, cmd::undo));
    EXPECT_EQ(component.getInterfaceLockMode(), 3);
    component.unlockInterface();
    EXPECT_TRUE(isActive(component, cmd::undo));
    EXPECT_FALSE(component.isInterfaceLocked());

    // An inactive command ignores its key.
    component.showModalChild(child, 0);
    const int undoBefore = component.getUndoStore().getCurrent();
    EXPECT_FALSE(component.invokeDirectly(cmd::undo, false));
    EXPECT_EQ(component.getUndoStore().getCurrent(), undoBefore);
    component.removeModalChild(&child);
}

TEST(MenuCommands, InAnEditorHostSaveAppliesAndPhotoAndProjectCommandsAreOff)
{
    ScratchUserFolders folders;
    ASSERT_TRUE(test_support::writeSmallHostStart(folders.scratch.file("data").getFullPathName().toStdString()));
    RunningApp running(pluginCommandLine);
    auto& component = running.component();
    juce::ApplicationCommandInfo save(cmd::saveImage);
    component.getCommandInfo(cmd::saveImage, save);
    EXPECT_EQ(save.shortName, "Apply to Photo...");
    EXPECT_EQ(save.description, "Save your changes and go back to Host.");
    for (auto id : {cmd::getPhoto, cmd::openProject, cmd::saveProject, cmd::newProject})
        EXPECT_FALSE(isActive(component, id)) << id;
    EXPECT_TRUE(isActive(component, cmd::preferences));
    EXPECT_EQ(menuTexts(component, 0)[1], "Apply to Photo...");
}

TEST(MenuCommands, MenusHoldTheirItemsAndKeysAreMapped)
{
    ScratchUserFolders folders;
    RunningApp running;
    auto& component = running.component();
    EXPECT_EQ(component.getMenuBarNames(), (juce::StringArray{"File", "Edit", "Window", "Help"}));
    EXPECT_EQ(menuTexts(component, 0), (juce::StringArray{"Get Photo...", "Save Photo...", "-", "Save Preset", "-",
                                                          "Preferences", "-", "Quit"}));
    EXPECT_EQ(menuTexts(component, 1), (juce::StringArray{"Undo", "Redo", "-", "Select All"}));
    EXPECT_EQ(menuTexts(component, 2),
              (juce::StringArray{"Zoom In", "Zoom Out", "Fit In Window", "Actual Size", "-", "Hide Panels"}));
    EXPECT_EQ(menuTexts(component, 3),
              (juce::StringArray{"About Tamsor", "-", "Reveal Preset Folder", "-",
                                 "Define Current Settings as Defaults", "Reset Default Settings", "-", "Halvane Info",
                                 "Product Tips", "Check for Updates", "Halvane Products"}));
    auto* bar = dynamic_cast<juce::MenuBarComponent*>(running.window().getMenuBarComponent());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->getModel(), &component);

    juce::Array<juce::CommandID> order;
    component.getAllCommands(order);
    EXPECT_EQ(order, (juce::Array<juce::CommandID>{0x2011, 0x5000, 0x2000, 0x2001, 0x5001, 0x5002, 0x2010,
                                                   0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
                                                   0x2009, 0x3001, 0x3002, 0x3003, 0x3004, 0x3005, 0x4008,
                                                   0x4001, 0x4004, 0x4002, 0x4005, 0x4006, 0x4101, 0x4102}));

    auto* mappings = GenericAppComponent::getCommandManager()->getKeyMappings();
    const auto ctrl = juce::ModifierKeys::commandModifier, shift = juce::ModifierKeys::shiftModifier;
    struct Key
    {
        juce::CommandID id;
        juce::KeyPress key;
    };
    const Key keys[] = {
        {cmd::savePreset, juce::KeyPress('S', ctrl | shift, 0)},
        {cmd::saveImage, juce::KeyPress('S', ctrl, 0)},
        {cmd::undo, juce::KeyPress('Z', ctrl, 0)},
        {cmd::redo, juce::KeyPress('Z', ctrl | shift, 0)},
        {cmd::pasteAndMatchStyle, juce::KeyPress('V', ctrl | shift | juce::ModifierKeys::altModifier, 0)},
        {cmd::getPhoto, juce::KeyPress('O', ctrl, 0)},
        {cmd::zoomIn, juce::KeyPress('=', ctrl, 0)},
        {cmd::fitInWindow, juce::KeyPress('0', ctrl, 0)},
        {cmd::hidePanels, juce::KeyPress(juce::KeyPress::tabKey)},
        {cmd::about, juce::KeyPress(juce::KeyPress::F1Key)},
        {cmd::newProject, juce::KeyPress('N', ctrl, 0)},
    };
    for (const auto& key : keys)
        EXPECT_EQ(mappings->findCommandForKeyPress(key.key), key.id) << key.key.getTextDescription();
    EXPECT_TRUE(mappings->getKeyPressesAssignedToCommand(cmd::preferences).isEmpty());
    EXPECT_TRUE(mappings->getKeyPressesAssignedToCommand(cmd::deleteSelection).isEmpty());
}

TEST(MenuCommands, TabTogglesThePanelsOncePerPress)
{
    ScratchUserFolders folders;
    RunningApp running;
    ASSERT_TRUE(running.waitForStartUp());
    auto& component = running.component();
    auto* column = component.getEffectControlComponent();
    const int shownX = column->getX();
    ASSERT_EQ(column->getRight(), component.getWidth());
    // Tab does nothing while the panels still slide in: wait for the preset browser to dock.
    auto* presets = component.findChildById("presetControlComponent");
    ASSERT_NE(presets, nullptr);
    ASSERT_TRUE(widgets_test::pumpUntil(
        [&] { return presets->getY() == component.getHeight() - 140 && app_test::panelsSettled(component); }, 10000));

    // The key goes the way the system sends it: state change, then the press.
    auto press = [&]
    {
        // A window of a test beside this one may hold the display's focus for a while, and the key
        // only reaches the focused window: wait until ours has it again.
        widgets_test::pumpUntil(
            [&]
            {
                component.grabKeyboardFocus();
                return component.hasKeyboardFocus(true);
            },
            10000);
        auto* peer = running.window().getPeer();
        ASSERT_NE(peer, nullptr);
        peer->handleKeyUpOrDown(true);
        peer->handleKeyPress(juce::KeyPress(juce::KeyPress::tabKey));
        peer->handleKeyUpOrDown(false);
    };
    // Both panels slide, each with a step after its slide, and a press while either still moves
    // would see them half out: wait for both to end rather than for the time the slides should take.
    press();
    widgets_test::pumpUntil(
        [&]
        {
            return column->getX() == component.getWidth() && presets->getY() >= component.getHeight() &&
                   app_test::panelsSettled(component);
        },
        10000);
    EXPECT_EQ(column->getX(), component.getWidth()) << "hidden";
    press();
    widgets_test::pumpUntil([&] { return column->getX() == shownX && app_test::panelsSettled(component); }, 10000);
    EXPECT_EQ(column->getX(), shownX) << "shown again";
}

TEST(MenuCommands, FileMenuPicture)
{
    ScratchUserFolders folders;
    app_test::RealOpens real;
    RunningApp running;
    ASSERT_TRUE(running.waitForStartUp());
    ASSERT_TRUE(shell_test::openSmallPhoto(running, folders));
    // The preview's render ends with focus and overlay changes that close an open menu: let it finish.
    ASSERT_TRUE(shell_test::waitForPreview(running.component()));
    // A pointer that a test beside this one moves over the factory presets' thumbnails would open a
    // hover preview, which takes the focus and so closes the menu.
    running.component().getPresetManager()->getImageList()->mHoverPreviews = false;
    widgets_test::pump(300);
    auto* bar = dynamic_cast<juce::MenuBarComponent*>(running.window().getMenuBarComponent());
    ASSERT_NE(bar, nullptr);
    juce::Component* popup = nullptr;
    // The menu opens inside the main window, as a child of it.
    const auto findPopup = [&]
    {
        popup = nullptr;
        for (auto* c : running.window().getChildren())
            if (c->getName() == "menu" && c->isShowing())
                popup = c;
        return popup != nullptr && popup->getHeight() > 20;
    };
    // Found again after a pause: a window seen while the menu opened may have gone meanwhile. A
    // window of a test beside this one that takes the display's focus closes the menu; then it is
    // opened once more. The picture is taken at once, before any further event can close it.
    // The menu bar and the open menu below it, on plain grey: the drawing behind them starts from
    // random settings.
    juce::Image shot(juce::Image::ARGB, 360, 260, true);
    bool open = false;
    for (int attempt = 0; attempt < 20 && !open; ++attempt)
    {
        bar->showMenu(0);
        widgets_test::pumpUntil(findPopup);
        widgets_test::pump(200);
        open = findPopup();
        if (!open)
            continue;
        const auto barHeight = bar->getBottom();
        const auto barShot = running.window().createComponentSnapshot({0, 0, 360, barHeight});
        juce::Graphics g(shot);
        g.fillAll(juce::Colour(120, 120, 120));
        g.drawImageAt(barShot, 0, 0);
        const auto at = popup->getScreenPosition() - running.window().getScreenPosition();
        g.drawImageAt(popup->createComponentSnapshot(popup->getLocalBounds()), at.x, at.y);
    }
    ASSERT_TRUE(open);
    juce::PopupMenu::dismissAllActiveMenus();
    widgets_test::pump(100);
    EXPECT_TRUE(test_support::writeSnapshot(shot, "app_file_menu.png"));
    EXPECT_TRUE(test_support::matchesGolden(shot, "app/file_menu", test_support::golden::textRendering));
}

namespace
{
/** Runs xdotool on the test display: real key and mouse events through the X server. */
bool xdotool(std::vector<std::string> arguments)
{
    test_support::TempFolder folder;
    arguments.insert(arguments.begin(), "/usr/bin/xdotool");
    test_support::SpawnedProcess process(arguments, {}, folder.file("output.txt"));
    return process.started() && process.waitForEnd(10000).exitCode == 0;
}

std::string windowId(juce::Component& window)
{
    return std::to_string((juce::pointer_sized_uint)window.getWindowHandle());
}

/** Gives the window the display's keyboard focus, as a window manager does when it activates it. */
bool activate(juce::Component& window)
{
    return xdotool({"windowfocus", "--sync", windowId(window)}) && test_support::flushMessages();
}

/** Presses a key combination ("ctrl+o") into the focused window and lets the program handle it. */
bool pressKeys(const std::string& keys)
{
    return xdotool({"key", "--clearmodifiers", keys}) && test_support::flushMessages();
}
} // namespace

TEST(MenuCommands, MenuKeysWorkWhileTheWindowIsActiveAndNothingHasTheFocus)
{
    ScratchUserFolders folders;
    RunningApp running;
    ASSERT_TRUE(running.waitForStartUp());
    auto& component = running.component();
    ASSERT_TRUE(activate(running.window()));
    // As at a fresh start before any click: the window is active, no component has the focus.
    juce::Component::unfocusAllComponents();
    ASSERT_EQ(juce::Component::getCurrentlyFocusedComponent(), nullptr);

    ASSERT_TRUE(pressKeys("ctrl+o"));
    EXPECT_TRUE(widgets_test::pumpUntil([&] { return component.openDialogs == 1; }));
    // The window itself holding the focus (as the system gives it back) changes nothing.
    running.window().grabKeyboardFocus();
    ASSERT_TRUE(pressKeys("ctrl+o"));
    EXPECT_TRUE(widgets_test::pumpUntil([&] { return component.openDialogs == 2; }));
}

TEST(MenuCommands, UndoKeyWorksAgainAfterUndoRemovedTheControlThatHadTheFocus)
{
    shell_test::ProgramWithPhoto program;
    ASSERT_TRUE(program.start());
    auto& component = program.running.component();
    auto& undoStore = component.getUndoStore();

    const auto findOpacitySlider = [&]() -> juce::Slider*
    {
        auto* row = component.findChildById("layerOpacitySlider");
        auto* labelled = dynamic_cast<SxLabelSlider*>(row);
        return labelled != nullptr && labelled->isShowing() ? labelled->getSlider() : nullptr;
    };
    // Two changes of Layer Opacity with the mouse, each a drag of its thumb.
    for (int change = 1; change <= 2; ++change)
    {
        juce::Slider* slider = nullptr;
        ASSERT_TRUE(widgets_test::pumpUntil([&] { return (slider = findOpacitySlider()) != nullptr; }));
        const int before = undoStore.getCurrent();
        const auto thumb = slider->localPointToGlobal(
            juce::Point<int>((int)slider->getPositionOfValue(slider->getValue()), slider->getHeight() / 2));
        // The pointer then goes back where it was: other test programs' windows open under it, and
        // the display gives the keyboard to the window under it.
        const auto rest = juce::Desktop::getMousePosition();
        ASSERT_TRUE(xdotool({"mousemove", std::to_string(thumb.x), std::to_string(thumb.y), "mousedown", "1",
                             "mousemove", std::to_string(thumb.x - 25), std::to_string(thumb.y), "mouseup", "1",
                             "mousemove", std::to_string(rest.x), std::to_string(rest.y)}));
        ASSERT_TRUE(widgets_test::pumpUntil([&] { return undoStore.getCurrent() == before + 1; })) << change;
        ASSERT_TRUE(shell_test::waitForPreview(component));
    }
    ASSERT_TRUE(activate(program.running.window()));

    // Each undo rebuilds the panel, deleting the slider the mouse used; the second press still counts.
    const int changed = undoStore.getCurrent();
    for (int press = 1; press <= 2; ++press)
    {
        ASSERT_TRUE(pressKeys("ctrl+z"));
        EXPECT_TRUE(widgets_test::pumpUntil([&] { return undoStore.getCurrent() == changed - press; })) << press;
        ASSERT_TRUE(shell_test::waitForPreview(component));
    }
}

TEST(MenuCommands, EscapeClosesTheTipsPagesAndTheAboutBox)
{
    ScratchUserFolders folders;
    RunningApp running;
    ASSERT_TRUE(running.waitForStartUp());
    auto& component = running.component();
    ASSERT_TRUE(activate(running.window()));

    component.showStartupTips(true);
    ASSERT_NE(component.getTipsPanel(), nullptr);
    ASSERT_TRUE(pressKeys("Escape"));
    EXPECT_TRUE(widgets_test::pumpUntil([&] { return component.getTipsPanel() == nullptr; }));

    component.showAboutBox();
    ASSERT_NE(component.getAboutBox(), nullptr);
    ASSERT_TRUE(pressKeys("Escape"));
    EXPECT_TRUE(widgets_test::pumpUntil([&] { return component.getAboutBox() == nullptr; }));
    EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

namespace
{
/** The process ids of this process's children, from every thread's list. */
juce::StringArray childProcesses()
{
    juce::StringArray children;
    for (const auto& task : juce::File("/proc/self/task").findChildFiles(juce::File::findDirectories, false))
        children.addTokens(task.getChildFile("children").loadFileAsString(), " \n", "");
    children.removeEmptyStrings();
    children.sort(false);
    return children;
}

/** PATH holds only an empty folder while it lives. */
struct NoDesktopOpener
{
    test_support::TempFolder empty;
    std::string previous = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    NoDesktopOpener() { setenv("PATH", empty.folder.getFullPathName().toRawUTF8(), 1); }
    ~NoDesktopOpener() { setenv("PATH", previous.c_str(), 1); }
};
} // namespace

TEST(MenuCommands, WithoutTheDesktopOpenerRevealAndTheMakersPagesSayWhatToInstallAndStartNothing)
{
    ScratchUserFolders folders;
    app_test::RealOpens real;
    RunningApp running;
    ASSERT_TRUE(running.waitForStartUp());
    auto& component = running.component();
    NoDesktopOpener noOpener;
    const auto childrenBefore = childProcesses();

    const std::function<void()> actions[] = {
        [&] { EXPECT_TRUE(component.invokeDirectly(cmd::revealPresetFolder, false)); },
        [&] { component.GenericAppComponent::openWebPage("https://example.com/products.html"); }};
    for (const auto& act : actions)
    {
        act();
        auto* alert = dynamic_cast<SxAlertComponent*>(shell_test::findAlert(component, "noDesktopOpenerAlert"));
        ASSERT_NE(alert, nullptr);
        EXPECT_TRUE(alert->getMessage().mText.contains("xdg-open")) << alert->getMessage().mText;
        EXPECT_TRUE(alert->getMessage().mText.contains("install the package xdg-utils")) << alert->getMessage().mText;
        delete alert;
        component.removeModalChild(nullptr);
        EXPECT_EQ(childProcesses(), childrenBefore) << "no child left behind, running or defunct";
    }
    // A refused address is not the opener's fault: nothing to say.
    component.GenericAppComponent::openWebPage("file:///etc/passwd");
    EXPECT_EQ(shell_test::findAlert(component, "noDesktopOpenerAlert"), nullptr);
}
