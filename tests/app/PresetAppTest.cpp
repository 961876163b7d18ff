// Presets inside the running program: saving through the naming dialog and the worker, the replace
// question, loading every form and refusing damaged ones, the layer limit, and the browser's delete
// mode, favourites, hover previews and sliding. Leaves a picture of the browser in the build folder.
#include "AppTestSupport.h"

#include "app/AppSettingsFile.h"
#include "app/GenericAppComponent.h"
#include "app/GenericApplication.h"
#include "app/layerpanel/LayerController.h"
#include "app/presets/PresetFile.h"
#include "app/presets/PresetImageListButton.h"
#include "app/presets/PresetManager.h"
#include "app/presets/PresetSegmentController.h"
#include "foundation/SxImageFormats.h"
#include "foundation/SxImageRgbaBytes.h"
#include "layers/CanvasEffectV2.h"
#include "layers/Layer.h"
#include "platform/KeptFile.h"
#include "platform/RegularFile.h"
#include "platform/ShellFolders.h"
#include "tests/support/GoldenImages.h"
#include "tests/support/LeaseHolder.h"
#include "tests/support/SnapshotFiles.h"
#include "widgets/SxAlerts.h"
#include "widgets/SxCallOutBox.h"
#include "widgets/SxDialogs.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>

#include <sys/stat.h>

using app_test::chooseUserPresets;
using app_test::RealOpens;
using app_test::RecordingComponent;
using app_test::RunningApp;
using app_test::ScratchUserFolders;
using app_test::WindowMouse;
using widgets_test::pump;
using widgets_test::pumpUntil;

namespace
{
struct RealPresetWrites
{
    RealPresetWrites() { RecordingComponent::writesPresetsForReal = true; }
    ~RealPresetWrites() { RecordingComponent::writesPresetsForReal = false; }
};

juce::StringArray classNames(LayerManager& manager)
{
    juce::StringArray names;
    for (int i = 1; i < manager.getNumLayers(); ++i)
        names.add(manager.getLayer(i)->getTypeName());
    return names;
}

/** The alert of that identifier over the window, or null. */
juce::Component* findAlert(GenericAppComponent& component, const juce::String& identifier)
{
    for (auto* child : component.getChildren())
        if (child->getName() == identifier && dynamic_cast<SxAlertComponent*>(child) != nullptr)
            return child;
    return nullptr;
}

juce::String alertMessage(GenericAppComponent& component, const juce::String& identifier)
{
    auto* alert = dynamic_cast<SxAlertComponent*>(findAlert(component, identifier));
    return alert != nullptr ? alert->getMessage().mText : juce::String();
}

/** Chooses the preset as a thumbnail click does and runs the load step. */
void choose(GenericAppComponent& component, const juce::File& preset)
{
    component.presetChosen(preset);
    pumpUntil([&] { return !component.isTimerRunning(GenericAppComponent::loadPresetTimer); }, 10000);
    pump(50);
}

/** Types the name into the dialog and presses Ok; the answer arrives once it has slid away. */
void confirmName(SxNamingDialog& dialog, const juce::String& name)
{
    // A dialog still dropping in ignores its buttons.
    pumpUntil([&] { return !dialog.getAnimator().isAnimating(); }, 10000);
    dialog.getTextEditor().setText(name);
    dialog.buttonClicked(&dialog.getOkButton());
}

/** Presses the button `button` gives long enough to enter delete mode with stars, and lets go;
    `beforeEachPress` runs before each press. Under the test display a stray button-up from the X
    server now and then ends a press early (it then clicks): the user presses again. */
bool longPress(WindowMouse& mouse, PresetImageList& list, const std::function<juce::Component*()>& button,
               const std::function<void()>& beforeEachPress = {})
{
    bool longPressed = false;
    for (int attempt = 0; attempt < 4 && !longPressed; ++attempt)
    {
        if (beforeEachPress)
            beforeEachPress();
        mouse.press(*button(), {20, 20});
        longPressed = pumpUntil([&] { return list.isInEditMode(); }, PresetImageList::longPressMilliseconds + 10000);
        if (!longPressed)
        {
            mouse.release(*button(), {20, 20});
            pump(500);
        }
    }
    if (longPressed)
    {
        mouse.release(*button(), {20, 20});
        pump(50);
    }
    return longPressed;
}

juce::AlertWindow* replaceQuestion()
{
    return widgets_test::currentAlert();
}

/** Clicks the question's button of that caption. */
void answer(juce::AlertWindow& question, const juce::String& caption)
{
    widgets_test::answerAlert(question, caption);
    pump(100);
}

/** An app with a photo open and preview renders switched off (the tests look at the stack); the
    browser shows the user's own presets. */
struct QuietApp
{
    /** `prepare` runs in the fresh user folders before the program starts. */
    explicit QuietApp(std::function<void()> prepare = {}, bool userPresets = true)
    {
        if (prepare)
            prepare();
        runningApp = std::make_unique<RunningApp>();
        EXPECT_TRUE(runningApp->waitForStartUp());
        component().suppressRenders();
        // The photo's own size: presets render the stack for their pictures, which no test here
        // looks at closer.
        component().workingSizeLimit = 96.0f;
        EXPECT_TRUE(component().openImage(app_test::writeTestPhoto(folders.scratch.file("photo.jpg"), 96, 64), false));
        pump(100);
        if (userPresets)
            chooseUserPresets(*component().getPresetManager());
    }
    RecordingComponent& component() { return runningApp->component(); }
    LayerManager& manager() { return *component().getLayerManager(); }
    juce::File folder() { return component().getPresetManager()->getCurrentPresetFolder(); }

    ScratchUserFolders folders;
    RealOpens real;
    RealPresetWrites writes;
    std::unique_ptr<RunningApp> runningApp;
};

/** Writes the stack as it is (paper and pastel) as the preset "plain", then adds a chalk, which
    the stack keeps, and writes "with chalk". */
bool writePlainAndWithChalk(QuietApp& app)
{
    auto& component = app.component();
    if (!component.writePresetFile("plain", presets::effectPreset))
        return false;
    component.addLayerChosen(component.getAddLayerNames().indexOf("Chalk"));
    return component.writePresetFile("with chalk", presets::effectPreset);
}
} // namespace

TEST(PresetApp, SavedPresetBringsTheStackBack)
{
    ScratchUserFolders folders;
    RealOpens real;
    RealPresetWrites writes;
    RunningApp running;
    ASSERT_TRUE(running.waitForStartUp());
    running.window().setSize(1100, 800);
    auto& component = running.component();
    component.workingSizeLimit = 96.0f; // four previews of the stack, at the photo's size
    auto& manager = *component.getLayerManager();
    auto waitForPreview = [&]
    {
        return pumpUntil(
            [&] { return component.getPreviewRenderThread() == nullptr && !component.isRenderInProgress(); }, 400000);
    };
    ASSERT_TRUE(component.openImage(app_test::writeTestPhoto(folders.scratch.file("photo.jpg"), 96, 64), false));
    ASSERT_TRUE(waitForPreview());
    const auto saved = classNames(manager);
    ASSERT_EQ(saved, juce::StringArray({"Paper", "Pastel"}));

    // The first start wrote the factory presets: a tile per category, the first one showing.
    auto* browser = component.getPresetManager();
    ASSERT_NE(browser, nullptr);
    const auto root = platform::roamingAppDataFolder().getChildFile("Tamsor/EffectPresets");
    const auto tiles = browser->getTileController()->getNames();
    EXPECT_EQ(tiles, presets::findPresetCategories(root));
    EXPECT_TRUE(tiles.contains("Chalk") && tiles.contains("Pastel") && tiles.contains("User Presets"));
    EXPECT_EQ(browser->getCurrentPresetFolder(), root.getChildFile(tiles[0]));
    EXPECT_EQ(browser->getImageList()->getButtons().size(),
              root.getChildFile(tiles[0]).findChildFiles(juce::File::findFiles, false, "*.pre").size());

    ASSERT_TRUE(chooseUserPresets(*browser));
    const auto folder = browser->getCurrentPresetFolder();
    EXPECT_EQ(folder, root.getChildFile("User Presets"));
    EXPECT_TRUE(browser->getImageList()->getButtons().isEmpty());

    // Save through the browser's button, the dialog and the worker.
    WindowMouse mouse(running.window());
    auto* addButton = dynamic_cast<juce::Button*>(browser->findPart("addPresetButton"));
    ASSERT_NE(addButton, nullptr);
    addButton->triggerClick();
    ASSERT_TRUE(pumpUntil([&] { return component.getCurrentPresetDialog() != nullptr; }, 10000));
    auto* dialog = component.getCurrentPresetDialog();
    EXPECT_EQ(dialog->getComponentID(), "PresetSaveDialog");
    confirmName(*dialog, "Soft Pastel");
    ASSERT_TRUE(pumpUntil([&] { return folder.getChildFile("Soft Pastel.pre").existsAsFile(); }, 60000));
    EXPECT_EQ(component.writesOnMessageThread, 0) << "the writer runs on the worker";
    ASSERT_TRUE(pumpUntil([&] { return browser->getImageList()->getButtons().size() == 1; }, 10000));

    // Change the stack, then click the thumbnail: the saved stack returns.
    component.addLayerChosen(juce::StringArray(component.getAddLayerNames()).indexOf("Chalk"));
    ASSERT_TRUE(waitForPreview());
    ASSERT_EQ(classNames(manager), juce::StringArray({"Paper", "Pastel", "Chalk"}));
    auto& thumbnail = *browser->getImageList()->getButtons()[0];
    mouse.click(thumbnail);
    ASSERT_TRUE(pumpUntil([&] { return !component.isTimerRunning(GenericAppComponent::loadPresetTimer); }, 10000));
    ASSERT_TRUE(waitForPreview());
    EXPECT_EQ(classNames(manager), saved);
    EXPECT_EQ(component.getChosenPresetFile(), folder.getChildFile("Soft Pastel.pre"));
    EXPECT_EQ(component.getActivityIndicator(), nullptr) << "the load's render took the indicator away";

    // A second preset and a layer preset for the picture; wait for the row and the frame's fade.
    component.addLayerChosen(juce::StringArray(component.getAddLayerNames()).indexOf("Chalk"));
    ASSERT_TRUE(waitForPreview());
    ASSERT_TRUE(component.writePresetFile("Chalk on top", presets::effectPreset));
    ASSERT_TRUE(component.writePresetFile("Chalk layer", presets::layerPreset));
    ASSERT_TRUE(pumpUntil([&] { return browser->getImageList()->getButtons().size() == 3; }, 10000));
    pumpUntil([&] { return app_test::browserSettled(*browser); }, 10000);
    const auto shot = browser->createComponentSnapshot(browser->getLocalBounds());
    EXPECT_TRUE(test_support::writeSnapshot(shot, "preset_browser.png"));
    EXPECT_TRUE(test_support::writeSnapshot(running.window().createComponentSnapshot(running.window().getLocalBounds()),
                                            "preset_browser_window.png"));
    // The drawings vary with the layers' random starting values: the golden picture guards the
    // browser's layout with the same picture on every thumbnail.
    app_test::showFixedThumbnails(*browser);
    pump(100);
    const auto layout = browser->createComponentSnapshot(browser->getLocalBounds());
    EXPECT_TRUE(test_support::writeSnapshot(layout, "preset_browser_layout.png"));
    EXPECT_TRUE(test_support::matchesGolden(layout, "app/preset_browser", test_support::golden::textRendering));
}

TEST(PresetApp, FirstStartShowsTheFactoryPresetsInTheBrowser)
{
    QuietApp app({}, false);
    auto& window = app.runningApp->window();
    window.setSize(1100, 800);
    auto& browser = *app.component().getPresetManager();
    auto& list = *browser.getImageList();
    auto namesShown = [&]
    {
        juce::StringArray names;
        for (auto* button : list.getButtons())
            names.add(button->mPresetFile.getFileName());
        return names;
    };
    EXPECT_EQ(browser.getTileController()->getNames()[0], "Chalk");
    ASSERT_TRUE(pumpUntil([&] { return list.getButtons().size() == 20; }, 10000));
    EXPECT_EQ(namesShown()[0], "Chalk 01.pre");
    EXPECT_EQ(namesShown()[19], "Chalk 20.pre");
    pumpUntil([&] { return app_test::browserSettled(browser); }, 10000);
    EXPECT_TRUE(test_support::writeSnapshot(browser.createComponentSnapshot(browser.getLocalBounds()),
                                            "preset_browser_factory.png"));
    EXPECT_TRUE(test_support::writeSnapshot(window.createComponentSnapshot(window.getLocalBounds()),
                                            "preset_browser_factory_window.png"));

    // The layout with the factory names and tiles; the drawings themselves are guarded by the
    // factory presets' contact sheet, so a fixed picture stands on every thumbnail here.
    app_test::showFixedThumbnails(browser);
    pump(100);
    EXPECT_TRUE(test_support::matchesGolden(browser.createComponentSnapshot(browser.getLocalBounds()),
                                            "app/preset_browser_factory", test_support::golden::textRendering));

    // Another category's tile shows its presets.
    auto* tiles = browser.getTileController();
    const int pastel = tiles->getNames().indexOf("Pastel");
    ASSERT_GE(pastel, 0);
    tiles->buttonClicked(tiles->getTile(pastel));
    ASSERT_TRUE(pumpUntil([&] { return list.getButtons().size() == 7; }, 10000));
    EXPECT_EQ(namesShown()[6], "Pastel 07.pre");

    // A factory preset applies as any preset: its paper and medium replace the stack.
    choose(app.component(), list.getButtons()[1]->mPresetFile);
    EXPECT_EQ(classNames(app.manager()), juce::StringArray({"Paper", "Pastel"}));
    SxPropertySet stored;
    ASSERT_TRUE(presets::readPresetSettings(list.getButtons()[1]->mPresetFile, false, stored));
    EXPECT_TRUE(stored.getValue("EffectDictionary1")
                    .contains(static_cast<CanvasEffectV2*>(app.manager().getLayer(1))->edgeImageName))
        << "Pastel 02 has a painted edge";
    EXPECT_NE(static_cast<CanvasEffectV2*>(app.manager().getLayer(1))->edgeImageName, "aNone");

    // A mixed-media preset brings both media, the colour over the underdrawing and selected.
    const int tavrenne = tiles->getNames().indexOf("Tavrenne");
    ASSERT_GE(tavrenne, 0);
    tiles->buttonClicked(tiles->getTile(tavrenne));
    ASSERT_TRUE(pumpUntil([&] { return list.getButtons().size() == 21; }, 5000));
    choose(app.component(), list.getButtons()[0]->mPresetFile);
    EXPECT_EQ(classNames(app.manager()), juce::StringArray({"Paper", "Charcoal", "Pastel"}));
    EXPECT_EQ(app.manager().getSelectedLayer(), app.manager().getLayer(3));
}

TEST(PresetApp, NameClashAsksCancelAsksAgainAndPhotosHandedOverWaitForTheAnswers)
{
    QuietApp app;
    auto& component = app.component();
    const auto folder = app.folder();
    ASSERT_TRUE(component.writePresetFile("Soft", presets::layerPreset));
    ASSERT_TRUE(folder.getChildFile("Soft.prel").existsAsFile());

    // Photos handed over while the name is asked for, while the replace is asked, and between a
    // cancelled replace and the name box back wait for the last answer of the naming: the preset
    // holds the stack shown when it was named, and then they open in turn.
    component.opened.clear();
    const auto handOver = [&](const char* name)
    {
        const auto photo = app_test::writeTestPhoto(app.folders.scratch.file(name), 40, 30);
        GenericApplication::getInstance()->anotherInstanceStarted(photo.getFullPathName());
        pump(100);
        EXPECT_TRUE(component.opened.isEmpty()) << name << " opened under the question";
        return photo;
    };

    component.showSavePresetDialog();
    auto* first = component.getCurrentPresetDialog();
    // Watched rather than compared by address: the next dialog may be made where this one was.
    juce::Component::SafePointer<juce::Component> firstDialog(first);
    confirmName(*first, "Soft");
    ASSERT_TRUE(pumpUntil([] { return replaceQuestion() != nullptr; }, 10000));
    EXPECT_EQ(replaceQuestion()->getName(), "Replace Preset?");
    widgets_test::answerAlert(*replaceQuestion(), "Cancel");
    const auto between = handOver("between.jpg");
    pump(200);
    EXPECT_FALSE(folder.getChildFile("Soft.pre").exists());
    ASSERT_TRUE(pumpUntil(
        [&]
        {
            auto* again = component.getCurrentPresetDialog();
            return again != nullptr && firstDialog == nullptr && again->getComponentID() == "PresetSaveDialog";
        },
        10000));
    EXPECT_TRUE(component.opened.isEmpty()) << "opened before the name box was back";

    component.addLayerChosen(component.getAddLayerNames().indexOf("Chalk"));
    const auto shown = classNames(app.manager());
    ASSERT_EQ(shown, juce::StringArray({"Paper", "Pastel", "Chalk"}));
    const auto second = handOver("second.jpg");
    confirmName(*component.getCurrentPresetDialog(), "Soft");
    ASSERT_TRUE(pumpUntil([] { return replaceQuestion() != nullptr; }, 10000));
    const auto third = handOver("third.jpg");
    answer(*replaceQuestion(), "OK");
    ASSERT_TRUE(pumpUntil([&] { return folder.getChildFile("Soft.pre").existsAsFile(); }, 30000));
    EXPECT_FALSE(folder.getChildFile("Soft.prel").exists()) << "one name across both kinds";
    ASSERT_TRUE(pumpUntil([&] { return component.opened.size() == 3; }, 30000));
    EXPECT_EQ(component.opened,
              juce::StringArray(between.getFullPathName(), second.getFullPathName(), third.getFullPathName()));
    choose(component, folder.getChildFile("Soft.pre"));
    EXPECT_EQ(classNames(app.manager()), shown);
    // The saving worker drew the preset's picture from the live stack, behind the closed settings gate.
    test_support::flushMessages();
    EXPECT_EQ(alertMessage(component, "PresetPictureNotDrawn"), "");

    // The layer dialog's answer is a layer preset, and unsafe names write nothing anywhere.
    component.saveSelectedLayersAsPreset();
    EXPECT_EQ(component.getCurrentPresetDialog()->getComponentID(), "PresetLayersSaveDialog");
    const auto before =
        folder.getParentDirectory().getParentDirectory().findChildFiles(juce::File::findFilesAndDirectories, true);
    for (const juce::String name : {"../x", "a/b"})
    {
        component.namingDialogFinished(name, component.getCurrentPresetDialog());
        EXPECT_FALSE(component.writePresetFile(name, presets::effectPreset));
    }
    pump(100);
    EXPECT_EQ(
        folder.getParentDirectory().getParentDirectory().findChildFiles(juce::File::findFilesAndDirectories, true),
        before);
    EXPECT_TRUE(alertMessage(component, "PresetNotSaved").contains("a preset name cannot be empty or hold \"/\""))
        << alertMessage(component, "PresetNotSaved");

    // ";" separates the stored favourites: the name is refused in words, before anything is written.
    while (auto* alert = findAlert(component, "PresetNotSaved"))
        delete alert;
    component.namingDialogFinished("Chalk;01", component.getCurrentPresetDialog());
    pump(100);
    EXPECT_TRUE(alertMessage(component, "PresetNotSaved").contains("cannot hold \";\""))
        << alertMessage(component, "PresetNotSaved");
    EXPECT_FALSE(component.writePresetFile("Chalk;01", presets::effectPreset));
    EXPECT_EQ(
        folder.getParentDirectory().getParentDirectory().findChildFiles(juce::File::findFilesAndDirectories, true),
        before);
}

TEST(PresetApp, ANameConfirmedJustBeforeAQuitIsSavedBeforeTheProgramEnds)
{
    // Ok starts the box's slide; the name reaches the program once it has gone. A quit meanwhile
    // waits for the preset, and goes no further when it was not saved: the user reads why first.
    QuietApp app;
    auto& component = app.component();
    component.quitsForReal = false;
    const auto folder = app.folder();
    ASSERT_TRUE(component.writePresetFile("Taken", presets::effectPreset));
    struct Case
    {
        const char* what;
        const char* name;
        const char* answer; ///< to "Replace Preset?", when it is asked
        bool saved;
    };
    const Case cases[] = {
        {"a new name", "Late", nullptr, true},
        {"a name that cannot be saved", "Late;r", nullptr, false},
        {"a taken name, replaced", "Taken", "OK", true},
        {"a taken name, not replaced", "Taken", "Cancel", false},
        {"a name whose place cannot be written", "Blocked", "OK", false},
    };
    ASSERT_TRUE(folder.getChildFile("Blocked.pre").createDirectory());
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        component.quitRequests = 0;
        const auto target = folder.getChildFile(juce::String(c.name) + ".pre");
        const bool asksAgain = c.answer != nullptr && juce::String(c.answer) == "Cancel";
        const juce::Time before(2001, 0, 1, 0, 0);
        if (target.existsAsFile())
        {
            ASSERT_TRUE(target.setLastModificationTime(before));
        }
        component.showSavePresetDialog();
        juce::Component::SafePointer<SxNamingDialog> dialog(component.getCurrentPresetDialog());
        confirmName(*dialog, c.name);
        GenericApplication::getInstance()->systemRequestedQuit();
        EXPECT_EQ(component.quitRequests, 0) << "the quit waits for the name";
        if (c.answer != nullptr)
        {
            ASSERT_TRUE(pumpUntil([] { return replaceQuestion() != nullptr; }, 10000));
            EXPECT_EQ(component.quitRequests, 0) << "and for the answer about it";
            answer(*replaceQuestion(), c.answer);
        }
        ASSERT_TRUE(pumpUntil([&] { return dialog == nullptr; }, 10000));
        test_support::flushMessages();
        test_support::flushMessages();
        EXPECT_EQ(component.quitRequests, c.saved ? 1 : 0);
        EXPECT_EQ(target.existsAsFile() && target.getLastModificationTime() != before, c.saved);
        // The name box back after a cancelled replace, or the alert saying why: the program stays.
        if (asksAgain)
        {
            ASSERT_TRUE(pumpUntil([&] { return component.getCurrentPresetDialog() != nullptr; }, 10000));
            delete component.getCurrentPresetDialog();
        }
        else if (!c.saved)
        {
            EXPECT_NE(findAlert(component, "PresetNotSaved"), nullptr);
        }
        // A place that cannot be written is told with the file and the system's reason.
        if (juce::String(c.name) == "Blocked")
        {
            EXPECT_EQ(alertMessage(component, "PresetNotSaved"),
                      "The preset could not be saved as \"" + target.getFullPathName() +
                          "\": it could not take the place of what is there (" + platform::systemErrorText(EISDIR) +
                          ").");
        }
        while (auto* alert = findAlert(component, "PresetNotSaved"))
            delete alert;
    }
}

TEST(PresetApp, EveryFormLoadsAndDamagedOnesChangeNothing)
{
    QuietApp app;
    auto& component = app.component();
    auto& manager = app.manager();
    const auto folder = app.folder();
    ASSERT_EQ(classNames(manager), juce::StringArray({"Paper", "Pastel"}));
    SxPropertySet stack;
    manager.saveLayerStack(stack, LayerPersistOptions{});

    // The same stack in the three forms.
    ASSERT_TRUE(component.writePresetFile("three", presets::effectPreset));
    juce::MemoryOutputStream version2;
    version2.writeInt(presets::version2Magic);
    stack.writeToStream(version2);
    folder.getChildFile("two.pre").replaceWithData(version2.getData(), version2.getDataSize());
    folder.getChildFile("plist.pre").replaceWithText(stack.createXml()->toString());

    const int chalk = component.getAddLayerNames().indexOf("Chalk");
    for (const char* name : {"three.pre", "two.pre", "plist.pre"})
    {
        component.addLayerChosen(chalk);
        ASSERT_EQ(manager.getNumLayers(), 4) << name;
        choose(component, folder.getChildFile(name));
        EXPECT_EQ(classNames(manager), juce::StringArray({"Paper", "Pastel"})) << name;
    }

    // Damaged files and stacks of unknown layers change nothing and say so.
    component.addLayerChosen(chalk);
    const auto current = classNames(manager);
    SxPropertySet unknown;
    unknown.setInt("LayerCount", 1);
    unknown.setString("ClassName1", "NoSuchEffect");
    juce::MemoryOutputStream unknownBytes;
    unknownBytes.writeInt(presets::version2Magic);
    unknown.writeToStream(unknownBytes);
    struct Damaged
    {
        const char* name;
        juce::MemoryBlock bytes;
    };
    const Damaged damaged[] = {
        {"empty.pre", {}},
        {"cut.pre", juce::MemoryBlock(version2.getData(), version2.getDataSize() - 7)},
        {"garbage.pre", juce::MemoryBlock("<plist><dict><key>", 18)},
        {"unknown.pre", unknownBytes.getMemoryBlock()},
    };
    for (const auto& file : damaged)
    {
        folder.getChildFile(file.name).replaceWithData(file.bytes.getData(), file.bytes.getSize());
        choose(component, folder.getChildFile(file.name));
        EXPECT_EQ(classNames(manager), current) << file.name;
        EXPECT_EQ(alertMessage(component, "PresetNotRead"), "This preset could not be read") << file.name;
        EXPECT_EQ(component.getActivityIndicator(), nullptr) << file.name;
        if (auto* alert = findAlert(component, "PresetNotRead"))
        {
            component.removeModalChild(alert);
            delete alert;
        }
    }
    EXPECT_EQ(manager.getSelectedLayer(), manager.getLayer(3)) << "the selection stays too";
}

TEST(PresetApp, ALeasedPresetAppliesOnceLetGoAndANewerChoiceWins)
{
    QuietApp app;
    auto& component = app.component();
    auto& manager = app.manager();
    const auto folder = app.folder();
    ASSERT_TRUE(writePlainAndWithChalk(app));
    const auto plain = folder.getChildFile("plain.pre"), withChalk = folder.getChildFile("with chalk.pre");
    const auto& wait = component.getLeaseWait();

    // Chosen while another program holds it: nothing changes and the window says why, until the
    // holder lets go.
    {
        test_support::LeaseHolder holder(plain, F_WRLCK, test_support::LeaseHolder::untilTold);
        if (!holder.held)
            GTEST_SKIP() << "this file system or process cannot take leases";
        // The row of presets is built meanwhile without waiting either: the held one's picture
        // comes once let go.
        auto* row = component.getPresetManager()->getImageList();
        const auto pictureOf = [&](const juce::File& preset)
        {
            for (auto* button : row->getButtons())
                if (button->mPresetFile == preset)
                    return button->getNormalImage();
            return juce::Image();
        };
        row->rebuild();
        EXPECT_TRUE(platform::isLeaseHeldElsewhere(plain)) << "the row waited for the holder";
        EXPECT_FALSE(pictureOf(plain).isValid());
        EXPECT_TRUE(pictureOf(withChalk).isValid());

        choose(component, plain);
        EXPECT_TRUE(platform::isLeaseHeldElsewhere(plain)) << "the load waited for the holder";
        ASSERT_TRUE(wait.isWaiting());
        EXPECT_EQ(wait.getFile(), plain);
        EXPECT_NE(wait.getNotice(), nullptr);
        EXPECT_EQ(classNames(manager), juce::StringArray({"Paper", "Pastel", "Chalk"}));
        EXPECT_EQ(findAlert(component, "PresetNotRead"), nullptr) << "a wait is no failure";
        EXPECT_EQ(component.getActivityIndicator(), nullptr);
        holder.letGo();
        ASSERT_TRUE(pumpUntil([&] { return !wait.isWaiting(); }, 60000));
        EXPECT_EQ(classNames(manager), juce::StringArray({"Paper", "Pastel"}));
        EXPECT_TRUE(pumpUntil([&] { return pictureOf(plain).isValid(); }, 60000));
        EXPECT_EQ(holder.end(), 0);
    }

    // A picture of its own beside the preset is what is read, and so what is watched while held:
    // the preset beside it opens at once, and watching it would read the held picture over and
    // over until its holder let go.
    {
        const auto picture = app_test::writeTestPhoto(folder.getChildFile("plain.jpg"), 32, 32);
        auto* row = component.getPresetManager()->getImageList();
        test_support::LeaseHolder holder(picture, F_WRLCK, test_support::LeaseHolder::untilTold);
        ASSERT_TRUE(holder.held);
        row->rebuild();
        EXPECT_TRUE(row->getLeasedThumbnails().isWatching(picture));
        EXPECT_FALSE(row->getLeasedThumbnails().isWatching(plain));
        holder.letGo();
        EXPECT_EQ(holder.end(), 0);
        EXPECT_TRUE(pumpUntil([&] { return !row->getLeasedThumbnails().isWatching(); }, 60000));
        ASSERT_TRUE(picture.deleteFile());
        row->rebuild();
    }

    // Another preset chosen meanwhile is the one applied, and the notice goes with the wait.
    ASSERT_TRUE(pumpUntil(
        [&] { return component.getPreviewRenderThread() == nullptr && !component.isRenderInProgress(); }, 400000));
    {
        test_support::LeaseHolder holder(plain, F_WRLCK, test_support::LeaseHolder::untilTold);
        ASSERT_TRUE(holder.held);
        choose(component, plain);
        ASSERT_TRUE(wait.isWaiting());
        choose(component, withChalk);
        EXPECT_FALSE(wait.isWaiting());
        EXPECT_EQ(wait.getNotice(), nullptr);
        EXPECT_EQ(classNames(manager), juce::StringArray({"Paper", "Pastel", "Chalk"}));
        holder.letGo();
        EXPECT_EQ(holder.end(), 0);
        pump(500);
        EXPECT_EQ(classNames(manager), juce::StringArray({"Paper", "Pastel", "Chalk"}));
    }
}

TEST(PresetApp, TheLastOfRapidClicksIsFramedAndAppliedEvenWhilePreviewsRender)
{
    QuietApp app;
    auto& component = app.component();
    auto& manager = app.manager();
    auto& row = *component.getPresetManager()->getImageList();
    const int chalk = component.getAddLayerNames().indexOf("Chalk");
    const juce::StringArray plain{"Paper", "Pastel"}, oneChalk{"Paper", "Pastel", "Chalk"};
    ASSERT_TRUE(component.writePresetFile("plain", presets::effectPreset));
    component.addLayerChosen(chalk);
    ASSERT_TRUE(component.writePresetFile("one chalk", presets::effectPreset));
    component.addLayerChosen(chalk);
    ASSERT_TRUE(component.writePresetFile("two chalks", presets::effectPreset));
    ASSERT_TRUE(pumpUntil([&] { return row.getButtons().size() == 3; }, 10000));
    pumpUntil([&] { return !component.isTimerRunning(GenericAppComponent::rebuildPresetsTimer); }, 10000);
    const auto buttonFor = [&](const juce::String& name) -> PresetImageListButton*
    {
        for (auto* button : row.getButtons())
            if (button->mPresetFile.getFileNameWithoutExtension() == name)
                return button;
        return nullptr;
    };
    component.suppressRenders(false);
    WindowMouse mouse(app.runningApp->window());

    // Each click comes while a preview renders (each load starts one): the row takes it, frames
    // it, and the last one is what the stack ends as.
    struct Clicks
    {
        std::vector<const char*> names;
        juce::StringArray applied;
    };
    // The stack starts as the last preset written (two chalks) and ends as neither the first
    // click's nor the one with the most layers.
    const Clicks sequences[] = {
        {{"plain", "two chalks", "plain", "one chalk"}, oneChalk},
        {{"one chalk", "plain"}, plain},
    };
    for (const auto& sequence : sequences)
    {
        for (const char* name : sequence.names)
        {
            SCOPED_TRACE(name);
            if (component.getPreviewRenderThread() == nullptr)
                component.invalidatePreview();
            ASSERT_NE(component.getPreviewRenderThread(), nullptr);
            auto* button = buttonFor(name);
            ASSERT_NE(button, nullptr);
            const auto centre = button->getLocalBounds().getCentre();
            mouse.press(*button, centre);
            mouse.release(*button, centre);
            EXPECT_EQ(component.getChosenPresetFile(), button->mPresetFile);
            ASSERT_NE(row.getSelectionFrame(), nullptr);
            EXPECT_EQ(row.getSelectionFrame()->getPosition(), button->getPosition());
            pump(20);
        }
        ASSERT_TRUE(pumpUntil(
            [&]
            {
                return component.getPreviewRenderThread() == nullptr && !component.isRenderInProgress() &&
                       !component.isTimerRunning(GenericAppComponent::loadPresetTimer);
            },
            400000));
        EXPECT_EQ(classNames(manager), sequence.applied);
        EXPECT_EQ(row.getSelectionFrame()->getPosition(), buttonFor(sequence.names.back())->getPosition());
    }
}

TEST(PresetApp, APresetClickedDuringAPreviewThatASaveOrAnOpenStopsIsLoadedAfterIt)
{
    QuietApp app;
    auto& component = app.component();
    auto& manager = app.manager();
    const auto folder = app.folder();
    ASSERT_TRUE(writePlainAndWithChalk(app));
    const juce::StringArray plain{"Paper", "Pastel"}, withChalk{"Paper", "Pastel", "Chalk"};
    component.saveTarget = app.folders.scratch.file("drawing.png");
    const auto other = app_test::writeTestPhoto(app.folders.scratch.file("other.jpg"), 80, 60);
    component.suppressRenders(false);
    const auto settled = [&]
    {
        return component.getPreviewRenderThread() == nullptr && !component.isRenderInProgress() &&
               !component.isTimerRunning(GenericAppComponent::loadPresetTimer) && !component.isBusy() &&
               component.getBusyGate().waitingCount() == 0;
    };

    // The click puts the load off until the render's end; the save or the open stops the render
    // first. An open sets up the default stack, which the preset then replaces.
    struct Case
    {
        const char* stoppedBy;
        std::function<void()> stop;
        const char* preset;
        juce::StringArray before, loaded;
    };
    const Case cases[] = {
        {"a save", [&] { component.saveImage(); }, "plain", withChalk, plain},
        {"an open", [&] { component.openImage(other, false); }, "with chalk", plain, withChalk},
    };
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.stoppedBy);
        ASSERT_TRUE(pumpUntil(settled, 400000));
        ASSERT_EQ(classNames(manager), each.before);
        component.invalidatePreview();
        ASSERT_NE(component.getPreviewRenderThread(), nullptr);
        component.presetChosen(folder.getChildFile(juce::String(each.preset) + ".pre"));
        EXPECT_EQ(classNames(manager), each.before) << "loaded over the render";
        each.stop();
        ASSERT_TRUE(pumpUntil(settled, 400000));
        EXPECT_EQ(classNames(manager), each.loaded) << "the click was lost";
    }
    EXPECT_TRUE(component.saveTarget.existsAsFile());
    EXPECT_EQ(component.getCurrentImageFile(), other);
}

TEST(PresetApp, LayerPresetsAddUpToTheLimit)
{
    QuietApp app;
    auto& component = app.component();
    auto& manager = app.manager();
    const int chalk = component.getAddLayerNames().indexOf("Chalk");
    // Two selected Chalk layers make the layer preset.
    component.addLayerChosen(chalk);
    component.addLayerChosen(chalk);
    manager.selectLayer(manager.getLayer(3), true);
    manager.selectLayer(manager.getLayer(4), false);
    ASSERT_TRUE(component.writePresetFile("Two", presets::layerPreset));
    SxPropertySet two;
    ASSERT_TRUE(presets::readPresetSettings(app.folder().getChildFile("Two.prel"), false, two));
    ASSERT_EQ(two.getIntValue("LayerCount"), 2);
    SxPropertySet three(two);
    three.setInt("LayerCount", 3);
    three.setString("ClassName2", two.getValue("ClassName1"));
    three.setString("EffectDictionary2", two.getValue("EffectDictionary1"));
    // A ".pre" in the layer folder is a layer preset too.
    const auto layerFolder = app.folder().getParentDirectory().getSiblingFile("Layer_Presets");
    ASSERT_TRUE(presets::savePresetFile(layerFolder, "Three", presets::effectPreset, three, {}));

    while (manager.getNumLayers() < 9)
        component.addLayerChosen(chalk);
    ASSERT_EQ(manager.getNumLayers() - 1, 8);
    choose(component, layerFolder.getChildFile("Three.pre"));
    EXPECT_EQ(manager.getNumLayers() - 1, 8) << "8 + 3 passes the limit of 10";
    auto* alert = findAlert(component, "ExceededLayers");
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(component.getActivityIndicator(), nullptr);
    component.removeModalChild(alert);
    delete alert;

    choose(component, app.folder().getChildFile("Two.prel"));
    EXPECT_EQ(manager.getNumLayers() - 1, 10) << "8 + 2 are added";
    EXPECT_EQ(manager.getSelectedLayer(), manager.getLayer(10));
}

TEST(PresetApp, TheAddButtonFollowsTheStackThroughLoadsUndoAndRedo)
{
    QuietApp app;
    auto& component = app.component();
    auto& manager = app.manager();
    LayerController* panel = component.getLayerPanel();
    ASSERT_NE(panel, nullptr);
    juce::Button& add = *panel->getAddLayerButton();
    const int limit = component.getMaxLayerCount();
    const int chalk = component.getAddLayerNames().indexOf("Chalk");
    const int opened = manager.getNumLayers() - 1;
    ASSERT_LT(opened, limit);
    while (manager.getNumLayers() - 1 < limit)
        component.addLayerChosen(chalk);
    ASSERT_TRUE(component.writePresetFile("Ten", presets::effectPreset));
    const auto project = app.folders.scratch.file("ten.hhp");
    component.writeProjectFile(project);
    ASSERT_TRUE(component.lastProjectWriteSucceeded());

    // Back to the photo's own stack, then the ten layers by the preset.
    ASSERT_TRUE(component.openImage(app_test::writeTestPhoto(app.folders.scratch.file("other.jpg"), 96, 64), false));
    ASSERT_EQ(manager.getNumLayers() - 1, opened);
    EXPECT_TRUE(add.isEnabled());
    choose(component, app.folder().getChildFile("Ten.pre"));
    ASSERT_EQ(manager.getNumLayers() - 1, limit);
    EXPECT_FALSE(add.isEnabled()) << "preset load";

    const auto expectFollows = [&](const char* what, int layers)
    {
        EXPECT_EQ(manager.getNumLayers() - 1, layers) << what;
        EXPECT_EQ(add.isEnabled(), layers < limit) << what;
    };
    component.undo();
    expectFollows("undo of the preset load", opened);
    component.redo();
    expectFollows("redo of the preset load", limit);
    // One layer fewer by the bin: undo brings the tenth back.
    manager.selectLayer(manager.getLayer(limit), true);
    component.layerSelected(manager.getLayer(limit));
    panel->controlChanged(panel->getRemoveLayerButton());
    expectFollows("delete", limit - 1);
    component.undo();
    expectFollows("undo of the delete", limit);

    // Asked to add all the same, the stack stays at the limit.
    component.addLayerChosen(chalk);
    EXPECT_EQ(manager.getNumLayers() - 1, limit) << "the component's add";
    EXPECT_EQ(panel->addLayer(manager.getLayer(1)->createInstance(), -1), nullptr);
    EXPECT_EQ(manager.getNumLayers() - 1, limit) << "the panel's add";
    EXPECT_EQ(panel->getNumRows(), limit);
    ASSERT_TRUE(component.writePresetFile("Still ten", presets::effectPreset));
    SxPropertySet stored;
    ASSERT_TRUE(presets::readPresetSettings(app.folder().getChildFile("Still ten.pre"), false, stored));
    EXPECT_EQ(stored.getIntValue("LayerCount"), limit);

    // A project of ten layers opened over nine.
    panel->controlChanged(panel->getRemoveLayerButton());
    expectFollows("delete before the project", limit - 1);
    component.openProject(project);
    expectFollows("project load", limit);
}

TEST(PresetApp, DeleteModeFavouritesHoverAndSliding)
{
    QuietApp app;
    auto& component = app.component();
    auto& browser = *component.getPresetManager();
    auto& list = *browser.getImageList();
    WindowMouse mouse(app.runningApp->window());
    for (const char* name : {"b", "a", "c"})
        ASSERT_TRUE(component.writePresetFile(name, presets::effectPreset));
    app.folder().getChildFile("b.jpg").replaceWithData("x", 1);
    ASSERT_TRUE(pumpUntil([&] { return list.getButtons().size() == 3; }, 10000));
    // Each write asks for a rebuild 400 ms later; one that comes mid-gesture replaces the buttons.
    pumpUntil([&] { return !component.isTimerRunning(GenericAppComponent::rebuildPresetsTimer); }, 10000);
    auto buttonFor = [&](const juce::String& name) -> PresetImageListButton*
    {
        for (auto* button : list.getButtons())
            if (button->mPresetFile.getFileNameWithoutExtension() == name)
                return button;
        return nullptr;
    };
    auto iconOf = [&](const juce::Array<juce::Component*>& icons, const juce::String& name) -> juce::Component*
    {
        auto* button = buttonFor(name);
        for (auto* icon : icons)
            if (button != nullptr && icon->getName() == button->getName())
                return icon;
        return nullptr;
    };

    // Buttons whose names name no listed preset, or that are not the list's own, do nothing.
    for (const char* name : {"99", "-1", "x", "1"})
    {
        juce::ImageButton stray(name);
        list.buttonClicked(&stray);
    }
    EXPECT_EQ(list.getButtons().size(), 3);
    EXPECT_EQ(component.getChosenPresetFile(), juce::File());

    // Hovering opens one preview at a time; it closes by itself after 10 s.
    mouse.release(*buttonFor("a"), {20, 20});
    ASSERT_NE(PresetImageListButton::getOpenPreview(), nullptr);
    EXPECT_EQ(buttonFor("a")->getPreview()->getTitle()->getText(), "a");
    mouse.release(*buttonFor("b"), {20, 20});
    EXPECT_EQ(buttonFor("a")->getPreview(), nullptr);
    ASSERT_NE(buttonFor("b")->getPreview(), nullptr);
    EXPECT_EQ(buttonFor("b")->getTimerInterval(PresetImageListButton::closePreviewTimer), 10000);
    buttonFor("b")->timerCallback(PresetImageListButton::closePreviewTimer);
    EXPECT_EQ(PresetImageListButton::getOpenPreview(), nullptr);

    // A long press enters delete mode with stars; the list is then the modal child. The press that
    // works must not click.
    juce::File chosenBefore;
    ASSERT_TRUE(longPress(
        mouse, list, [&] { return buttonFor("a"); }, [&] { chosenBefore = component.getChosenPresetFile(); }));
    ASSERT_TRUE(list.isInEditMode());
    EXPECT_TRUE(list.isCurrentlyModal(false));
    EXPECT_EQ(component.getChosenPresetFile(), chosenBefore) << "a long press does not click";

    // A star marks a favourite and stores it.
    mouse.click(*iconOf(list.getStars(), "c"));
    EXPECT_EQ(component.getSettings()->getValue("presetFavString"), "c;");
    // Deleting takes the preset and its sidecar; delete mode stays.
    mouse.click(*iconOf(list.getDeleteIcons(), "b"));
    EXPECT_FALSE(app.folder().getChildFile("b.pre").exists());
    EXPECT_FALSE(app.folder().getChildFile("b.jpg").exists());
    EXPECT_TRUE(list.isInEditMode());
    EXPECT_EQ(list.getButtons()[0]->mPresetFile.getFileName(), "c.pre") << "the favourite comes first";
    for (const char* name : {"a", "c"})
        mouse.click(*iconOf(list.getDeleteIcons(), name));
    EXPECT_TRUE(list.getButtons().isEmpty());
    // The deleted favourite leaves the stored list at once: a later preset of its name is no star.
    EXPECT_EQ(component.getSettings()->getValue("presetFavString"), "");
    EXPECT_FALSE(component.getSettings()->needsToBeSaved());
    EXPECT_FALSE(list.isCurrentlyModal(false)) << "the last deletion leaves the modal state";
    EXPECT_FALSE(component.isModalOverlayShown());

    // The browser's delete button enters delete mode without stars.
    ASSERT_TRUE(component.writePresetFile("d", presets::effectPreset));
    ASSERT_TRUE(pumpUntil([&] { return list.getButtons().size() == 1; }, 10000));
    browser.buttonClicked(dynamic_cast<juce::Button*>(browser.findPart("removePresetButton")));
    EXPECT_TRUE(list.isInEditMode());
    bool starClicks = true, iconClicks = false, children = false;
    list.getStars()[0]->getInterceptsMouseClicks(starClicks, children);
    list.getDeleteIcons()[0]->getInterceptsMouseClicks(iconClicks, children);
    EXPECT_FALSE(starClicks);
    EXPECT_TRUE(iconClicks);
    list.toggleEditMode();
    EXPECT_FALSE(list.isCurrentlyModal(false));

    // Two clicks on the down arrow within the slide move the browser once.
    const int height = component.getHeight();
    auto* down = dynamic_cast<juce::Button*>(browser.findPart("presetArrowDownButton"));
    ASSERT_NE(down, nullptr);
    browser.buttonClicked(down);
    pump(30);
    browser.buttonClicked(down);
    ASSERT_TRUE(
        pumpUntil([&] { return !browser.isSliding() && !browser.isTimerRunning(PresetManager::slidOutTimer); }, 10000));
    pump(50);
    EXPECT_EQ(browser.getY(), height);
    EXPECT_FALSE(component.getSettings()->getBoolValue("PresetManagerOpened", true));
    EXPECT_EQ(component.getSettings()->getValue("PresetManagerOpened"), "0");
    browser.buttonClicked(browser.getUpArrowButton());
    ASSERT_TRUE(
        pumpUntil([&] { return !browser.isSliding() && !browser.isTimerRunning(PresetManager::slidInTimer); }, 10000));
    pump(50);
    EXPECT_EQ(browser.getBottom(), height);
    EXPECT_EQ(component.getSettings()->getValue("PresetManagerOpened"), "1");
}

TEST(PresetApp, CategoryTilesFromTheFolders)
{
    juce::File root;
    QuietApp app(
        [&]
        {
            root = platform::roamingAppDataFolder().getChildFile("Tamsor").getChildFile("EffectPresets");
            for (const char* name : {"Pencil", "chalk", "Charcoal 2"})
                root.getChildFile(name).createDirectory();
        });
    auto& browser = *app.component().getPresetManager();
    EXPECT_EQ(browser.getTileController()->getNames(), juce::StringArray({"chalk", "Charcoal 2", "Pencil"}));
    EXPECT_EQ(browser.getCurrentPresetFolder(), root.getChildFile("chalk"));
    // Three tiles fit their frame: the strip is centred and neither arrow shows.
    auto* frame = browser.findPart("scrollerParent");
    EXPECT_EQ(browser.getTileScroller()->getBounds().getCentreX(), frame->getWidth() / 2);
    EXPECT_EQ(browser.getTileScroller()->getWidth(), 3 * 120);
    EXPECT_FALSE(browser.findPart("leftArrowButton")->isVisible());
    EXPECT_FALSE(browser.findPart("rightArrowButton")->isVisible());

    // A click on another tile selects it, shows its presets and reports it; the selected one is quiet.
    ASSERT_TRUE(presets::savePresetFile(root.getChildFile("Pencil"), "p1", presets::effectPreset,
                                        []
                                        {
                                            SxPropertySet set;
                                            set.setInt("LayerCount", 0);
                                            return set;
                                        }(),
                                        {}));
    auto& tiles = *browser.getTileController();
    // The previews the choice asks for wait while no photo is open, so their timer stays armed
    // however late the test looks; without previews it would end after its first tick.
    struct PreviewsRendered
    {
        PreviewsRendered() { RecordingComponent::rendersPresetPreviewsForTests = true; }
        ~PreviewsRendered() { RecordingComponent::rendersPresetPreviewsForTests = false; }
    } previews;
    app.component().stopTimer(GenericAppComponent::presetPreviewTimer);
    tiles.getTile(2)->triggerClick();
    // The click arrives through the message loop, the choice once the tile has scrolled to the middle.
    pumpUntil(
        [&]
        {
            return tiles.getSelectedIndex() == 2 && browser.getCurrentPresetFolder() == root.getChildFile("Pencil") &&
                   browser.getImageList()->getButtons().size() == 1;
        },
        10000);
    EXPECT_EQ(tiles.getSelectedIndex(), 2);
    EXPECT_EQ(browser.getCurrentPresetFolder(), root.getChildFile("Pencil"));
    EXPECT_EQ(browser.getImageList()->getButtons().size(), 1);
    EXPECT_TRUE(app.component().isTimerRunning(GenericAppComponent::presetPreviewTimer));
}

TEST(PresetApp, NamesThatAreNotUtf8AreLeftOutAndTheProgramStarts)
{
    // One shared preset with a Latin-1 name, and a Latin-1 category, beside a plain preset.
    juce::File root;
    QuietApp app(
        [&]
        {
            root = platform::roamingAppDataFolder().getChildFile("Tamsor").getChildFile("EffectPresets");
            root.getChildFile("Chalk").createDirectory();
            SxPropertySet empty;
            empty.setInt("LayerCount", 0);
            ASSERT_TRUE(presets::savePresetFile(root.getChildFile("Chalk"), "Plain", presets::effectPreset, empty, {}));
            const auto rootBytes = root.getFullPathName().toStdString();
            const auto latin1 = rootBytes + "/Chalk/Fusain \xe0 la main fa\xe7on ancienne.pre";
            ASSERT_EQ(::rename((rootBytes + "/Chalk/Plain.pre").c_str(), latin1.c_str()), 0);
            ASSERT_TRUE(presets::savePresetFile(root.getChildFile("Chalk"), "Plain", presets::effectPreset, empty, {}));
            ASSERT_EQ(::mkdir((rootBytes + "/Cat\xe9gorie").c_str(), 0700), 0);
        });
    auto& browser = *app.component().getPresetManager();
    EXPECT_EQ(browser.getTileController()->getNames(), juce::StringArray({"Chalk"}));
    EXPECT_EQ(browser.getCurrentPresetFolder(), root.getChildFile("Chalk"));
    ASSERT_TRUE(pumpUntil([&] { return browser.getImageList()->getButtons().size() == 1; }, 10000));
    EXPECT_EQ(browser.getImageList()->getButtons()[0]->mPresetFile, root.getChildFile("Chalk/Plain.pre"));
}

TEST(PresetApp, TileArrowsShowWhereTheStripGoesOn)
{
    QuietApp app(
        []
        {
            const auto root = platform::roamingAppDataFolder().getChildFile("Tamsor").getChildFile("EffectPresets");
            for (int i = 1; i <= 14; ++i)
                root.getChildFile("Category " + juce::String(i)).createDirectory();
        });
    auto& browser = *app.component().getPresetManager();
    auto* left = browser.findPart("leftArrowButton");
    auto* right = browser.findPart("rightArrowButton");
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    ASSERT_GT(browser.getTileStrip()->getWidth(), browser.findPart("scrollerParent")->getWidth());
    EXPECT_TRUE(right->isVisible());
    EXPECT_FALSE(left->isVisible());

    browser.getTileScroller()->setViewPosition(200, 0);
    pump(50);
    EXPECT_TRUE(left->isVisible());
    EXPECT_TRUE(right->isVisible());
    browser.getTileScroller()->setViewPosition(browser.getTileStrip()->getWidth(), 0);
    pump(50);
    EXPECT_FALSE(right->isVisible()) << "the end of the strip is in view";

    // A strip wider than its frame fills it (one that fits is centred: the other tests' browser).
    EXPECT_EQ(browser.getTileScroller()->getBounds(), browser.findPart("scrollerParent")->getLocalBounds());
}

TEST(PresetApp, AClickedCategoryTabStaysUnderThePointerUnlessItWasCutByAnEdge)
{
    QuietApp app(
        []
        {
            const auto root = platform::roamingAppDataFolder().getChildFile("Tamsor").getChildFile("EffectPresets");
            for (int i = 1; i <= 14; ++i)
                root.getChildFile("Category " + juce::String(i)).createDirectory();
        });
    auto& browser = *app.component().getPresetManager();
    auto& scroller = *browser.getTileScroller();
    auto& tiles = *browser.getTileController();
    auto* strip = browser.getTileStrip();
    const int w = tiles.getTileWidth();
    ASSERT_GT(w, 0);
    ASSERT_GT(strip->getWidth(), scroller.getViewWidth());
    // The view's right edge through the middle of a tile.
    const int start = ((w / 2 - scroller.getViewWidth() % w) % w + w) % w;
    scroller.setViewPosition(start, 0);
    pump(50);
    ASSERT_EQ(scroller.getViewPositionX(), start);
    const int cut = (start + scroller.getViewWidth()) / w;
    const int whole = cut - 1;
    const auto tileArea = [&](int i)
    { return strip->getLocalArea(tiles.getTile(i), tiles.getTile(i)->getLocalBounds()); };
    ASSERT_TRUE(scroller.getViewArea().contains(tileArea(whole)));
    ASSERT_TRUE(scroller.getViewArea().intersects(tileArea(cut)) && !scroller.getViewArea().contains(tileArea(cut)));

    // The whole tile next to the edge, clicked through the window: chosen, and the strip stays, so
    // the tile under the pointer is still the one clicked.
    WindowMouse mouse(app.runningApp->window());
    mouse.click(*tiles.getTile(whole));
    EXPECT_TRUE(pumpUntil([&] { return tiles.getSelectedIndex() == whole; }, 10000));
    pump(500); // longer than a scroll would take
    EXPECT_EQ(scroller.getViewPositionX(), start);

    // The cut tile, clicked on its shown part: it scrolls just until it is whole.
    const juce::Point<int> shownPart(10, tiles.getTile(cut)->getHeight() / 2);
    mouse.press(*tiles.getTile(cut), shownPart);
    mouse.release(*tiles.getTile(cut), shownPart);
    EXPECT_TRUE(pumpUntil([&] { return tiles.getSelectedIndex() == cut; }, 10000));
    EXPECT_TRUE(pumpUntil([&] { return scroller.getViewArea().getRight() == tileArea(cut).getRight(); }, 10000))
        << scroller.getViewArea().toString() << " " << tileArea(cut).toString();
}

namespace
{
double relativeLuminance(juce::Colour colour)
{
    const auto channel = [](juce::uint8 value)
    {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.getRed()) + 0.7152 * channel(colour.getGreen()) + 0.0722 * channel(colour.getBlue());
}

/** The contrast of a caption as drawn: its tile's colour (the commonest in the caption's box)
    against the pixel that differs from it most (the text's core). */
double drawnCaptionContrast(const juce::Image& picture, juce::Rectangle<int> captionBox)
{
    std::map<juce::uint32, int> counts;
    for (int y = captionBox.getY(); y < captionBox.getBottom(); ++y)
        for (int x = captionBox.getX(); x < captionBox.getRight(); ++x)
            ++counts[picture.getPixelAt(x, y).getARGB()];
    const auto commonest = std::max_element(counts.begin(), counts.end(),
                                            [](const auto& a, const auto& b) { return a.second < b.second; });
    const double tile = relativeLuminance(juce::Colour(commonest->first));
    double text = tile;
    for (const auto& [argb, count] : counts)
        if (std::abs(relativeLuminance(juce::Colour(argb)) - tile) > std::abs(text - tile))
            text = relativeLuminance(juce::Colour(argb));
    return (std::max(text, tile) + 0.05) / (std::min(text, tile) + 0.05);
}
} // namespace

TEST(PresetApp, CategoryTabsStayLegibleWhileTheBrowserIsSwitchedOff)
{
    ScratchUserFolders folders;
    RunningApp running;
    ASSERT_TRUE(running.waitForStartUp());
    auto& browser = *running.component().getPresetManager();
    ASSERT_TRUE(pumpUntil([&] { return app_test::browserSettled(browser); }, 10000));
    // No photo yet: the category tiles are switched off, as during a render.
    auto& tiles = *browser.getTileController();
    ASSERT_FALSE(tiles.isEnabled());
    const auto picture = tiles.createComponentSnapshot(tiles.getLocalBounds());
    EXPECT_TRUE(test_support::writeSnapshot(picture, "app_category_tabs_disabled.png"));
    int measured = 0;
    for (int i = 0; i < tiles.getNumTiles(); ++i)
    {
        auto* tile = tiles.getTile(i);
        auto* caption = tile->findChildWithID("SxTiledButtonsLabel");
        ASSERT_NE(caption, nullptr);
        const auto box = tiles.getLocalArea(caption, caption->getLocalBounds())
                             .getIntersection(tiles.getLocalArea(tile, tile->getLocalBounds()))
                             .getIntersection(tiles.getLocalBounds());
        if (box.getWidth() < 20)
            continue; // scrolled out of the strip
        ++measured;
        EXPECT_GE(drawnCaptionContrast(picture, box), 3.0) << tiles.getNames()[i];
    }
    EXPECT_GE(measured, 3);
}

TEST(PresetApp, ASettingsFileReadLateShowsItsStarsPanelAndPlaceWithTheUsersOwnActsOverThem)
{
    juce::File file;
    std::unique_ptr<test_support::LeaseHolder> holder;
    QuietApp app(
        [&]
        {
            file = appSettingsOptions("Tamsor").getDefaultFile();
            ASSERT_TRUE(platform::makeFolders(file.getParentDirectory()).wasOk());
            ASSERT_TRUE(
                file.replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
                                     "  <VALUE name=\"PresetManagerOpened\" val=\"0\"/>\n"
                                     "  <VALUE name=\"presetFavString\" val=\"Chalk 01;Chalk 03;\"/>\n"
                                     "  <VALUE name=\"windowSavedState\" val=\"300 200 1100 700\"/>\n</PROPERTIES>\n"));
            holder = std::make_unique<test_support::LeaseHolder>(file, F_WRLCK, test_support::LeaseHolder::untilTold);
        },
        false);
    if (!holder->held)
        GTEST_SKIP() << "this file system or process cannot take leases";
    auto& component = app.component();
    auto& browser = *component.getPresetManager();
    auto& list = *browser.getImageList();
    auto& window = app.runningApp->window();
    ASSERT_TRUE(pumpUntil([&] { return list.getButtons().size() == 20; }, 10000));
    auto starOf = [&](const juce::String& name) -> juce::Component*
    {
        for (auto* star : list.getStars())
            for (auto* button : list.getButtons())
                if (button->getName() == star->getName() && button->mPresetFile.getFileNameWithoutExtension() == name)
                    return star;
        return nullptr;
    };
    auto starsShown = [&]
    {
        juce::StringArray names;
        for (auto* button : list.getButtons())
            for (auto* star : list.getStars())
                if (star->getName() == button->getName() && star->getAlpha() > 0.5f)
                    names.add(button->mPresetFile.getFileNameWithoutExtension());
        return names.joinIntoString(";");
    };
    // While it is held: the window's own first state, and the user stars Chalk 05.
    EXPECT_EQ(starsShown(), "");
    ASSERT_TRUE(pumpUntil([&] { return !browser.isSliding() && browser.getBottom() == component.getHeight(); }, 10000))
        << "the browser opens as it does without a file";
    WindowMouse mouse(window);
    ASSERT_TRUE(longPress(mouse, list, [&] { return list.getButtons()[4]; }));
    mouse.click(*starOf("Chalk 05"));
    list.toggleEditMode();
    pump(400);
    EXPECT_EQ(starsShown(), "Chalk 05");

    holder->letGo();
    EXPECT_EQ(holder->end(), 0);
    // Once read: the file's stars with the user's, the file's closed browser and its place.
    EXPECT_TRUE(pumpUntil([&] { return starsShown() == "Chalk 01;Chalk 03;Chalk 05"; }, 10000)) << starsShown();
    EXPECT_TRUE(pumpUntil([&] { return !browser.isSliding() && browser.getY() >= component.getHeight(); }, 10000));
    EXPECT_TRUE(pumpUntil([&] { return window.getBounds() == juce::Rectangle<int>(300, 200, 1100, 700); }, 10000))
        << window.getBounds().toString();
    EXPECT_TRUE(pumpUntil([&] { return !component.getSettings()->needsToBeSaved(); }, 10000));
    const auto saved = file.loadFileAsString();
    EXPECT_TRUE(saved.contains("name=\"presetFavString\" val=\"Chalk 01;Chalk 03;Chalk 05;\"")) << saved;
    EXPECT_TRUE(saved.contains("name=\"PresetManagerOpened\" val=\"0\"")) << saved;
    EXPECT_TRUE(saved.contains("name=\"windowSavedState\" val=\"300 200 1100 700")) << saved;
}
