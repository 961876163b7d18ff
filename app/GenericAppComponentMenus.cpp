// The menu bar, the application commands with their keys, and the panels' Tab toggle.
#include "app/AppCommands.h"
#include "app/GenericAppComponent.h"
#include "foundation/FileProblems.h"
#include "foundation/SettingsSetByUser.h"

#include "canvas/GenericAppDocument.h"

#include <iterator>

namespace cmd = AppCommands;

namespace
{
/** The one command manager of the process and the component that made it; a later component
    replaces both. */
std::unique_ptr<juce::ApplicationCommandManager> commandManager;
// Does not own the component. destroyCommandManager compares it with the caller, so a component
// that has already been replaced cannot tear down its successor's manager.
GenericAppComponent* commandManagerOwner = nullptr;

const char* const repeatedDescription = "This will Apply your last change back";

// One row of fixed menu text, found by id. The strings are literals, so the pointers stay valid
// for the whole run.
struct CommandText
{
    juce::CommandID id;
    const char* shortName;
    const char* description;
};

// The edit, view and help commands whose texts never change; the others depend on the component.
const CommandText fixedTexts[] = {
    {AppCommands::savePreset, "Save Preset", "Saves your current effect into a preset"},
    {AppCommands::undo, "Undo", "This will revert your last change"},
    {AppCommands::redo, "Redo", repeatedDescription},
    {AppCommands::cut, "Cut", repeatedDescription},
    {AppCommands::copy, "Copy", repeatedDescription},
    {AppCommands::paste, "Paste", repeatedDescription},
    {AppCommands::pasteAndMatchStyle, "Past and Match Style", repeatedDescription},
    {AppCommands::deleteSelection, "Delete", repeatedDescription},
    {AppCommands::selectAll, "Select All", "Selects All"},
    {AppCommands::preferences, "Preferences", "Preferences"},
    {AppCommands::getPhoto, "Get Photo...", "Saves your current effect into a preset"},
    {AppCommands::zoomIn, "Zoom In", repeatedDescription},
    {AppCommands::zoomOut, "Zoom Out", repeatedDescription},
    {AppCommands::fitInWindow, "Fit In Window", repeatedDescription},
    {AppCommands::actualSize, "Actual Size", repeatedDescription},
    {AppCommands::hidePanels, "Hide Panels", repeatedDescription},
    {AppCommands::makerInfo, "Halvane Info", ""},
    {AppCommands::makerProducts, "Halvane Products", ""},
    {AppCommands::productTips, "Product Tips", ""},
    {AppCommands::checkForUpdates, "Check for Updates", ""},
    {AppCommands::revealPresetFolder, "Reveal Preset Folder", ""},
    {AppCommands::defineDefaultSettings, "Define Current Settings as Defaults", ""},
    {AppCommands::resetDefaultSettings, "Reset Default Settings", ""},
    {AppCommands::openProject, "Open Project", "Opens a Project File"},
    {AppCommands::saveProject, "Save Project", "Saves your current effect into a project"},
    {AppCommands::newProject, "New Project", "Start a new workspace"},
};

// Null means the id has no row. getCommandInfo handles saveImage and about before it asks here,
// because their texts are built at run time, and takes null for any other id as a command it does
// not know.
const CommandText* findFixedText(juce::CommandID id)
{
    for (const auto& text : fixedTexts)
        if (text.id == id)
            return &text;
    return nullptr;
}

// One default key of one command. getCommandInfo adds every row whose id matches, so a second key
// for a command is simply a second row.
struct CommandKey
{
    juce::CommandID id;
    int keyCode;
    int modifiers;
};

// JUCE's commandModifier is Ctrl on Windows and Linux and the Command key on macOS, so one table
// serves each platform.
constexpr int ctrl = juce::ModifierKeys::commandModifier;
constexpr int shift = juce::ModifierKeys::shiftModifier;
constexpr int alt = juce::ModifierKeys::altModifier;

// Modifiers are combined as flags, and 0 means the bare key, as for Tab and F1. A row takes effect
// only if its id is also listed in getAllCommands, because registration asks for nothing else.
const CommandKey defaultKeys[] = {
    {AppCommands::savePreset, 'S', ctrl | shift},
    {AppCommands::saveImage, 'S', ctrl},
    {AppCommands::undo, 'Z', ctrl},
    {AppCommands::redo, 'Z', ctrl | shift},
    {AppCommands::cut, 'X', ctrl},
    {AppCommands::copy, 'C', ctrl},
    {AppCommands::paste, 'V', ctrl},
    {AppCommands::pasteAndMatchStyle, 'V', ctrl | shift | alt},
    {AppCommands::selectAll, 'A', ctrl},
    {AppCommands::getPhoto, 'O', ctrl},
    {AppCommands::zoomIn, '=', ctrl},
    {AppCommands::zoomOut, '-', ctrl},
    {AppCommands::fitInWindow, '0', ctrl},
    {AppCommands::actualSize, '1', ctrl},
    {AppCommands::hidePanels, juce::KeyPress::tabKey, 0},
    {AppCommands::about, juce::KeyPress::F1Key, 0},
    {AppCommands::newProject, 'N', ctrl},
};
} // namespace

// Null before createCommandManager and again after the owner's destroyCommandManager, so callers
// must check.
juce::ApplicationCommandManager* GenericAppComponent::getCommandManager()
{
    return commandManager.get();
}

void GenericAppComponent::createCommandManager()
{
    // The earlier owner stops listening before its manager goes.
    if (commandManagerOwner != nullptr)
        commandManagerOwner->destroyCommandManager();
    commandManager = std::make_unique<juce::ApplicationCommandManager>();
    commandManagerOwner = this;
    // Registering calls getAllCommands and then getCommandInfo for each id, which also installs
    // the default keys. The component must therefore already be able to answer isCommandActive at
    // this point.
    commandManager->registerAllCommandsForTarget(this);
    // The application object supplies the standard quit command. JUCE adds no menu item for an
    // unregistered id, so without this the File menu would have no Quit. There may be no
    // application object, hence the check.
    if (auto* app = juce::JUCEApplication::getInstance())
        commandManager->registerAllCommandsForTarget(app);
    // The key mappings belong to the manager, so this listener has to be removed before the
    // manager is destroyed.
    addKeyListener(commandManager->getKeyMappings());
    setApplicationCommandManagerToWatch(commandManager.get());
}

// Does nothing for a component that is not the current owner, which also makes a second call
// harmless.
void GenericAppComponent::destroyCommandManager()
{
    if (commandManagerOwner != this)
        return;
    // Both links are cut while the manager still exists. Resetting it first would leave the menu
    // model and the key listener list with dangling pointers.
    setApplicationCommandManagerToWatch(nullptr);
    removeKeyListener(commandManager->getKeyMappings());
    commandManager.reset();
    commandManagerOwner = nullptr;
}

// Commands that this component does not list are looked for in a parent component that is itself a
// command target.
juce::ApplicationCommandTarget* GenericAppComponent::getNextCommandTarget()
{
    return findFirstTargetParentComponent();
}

// Lists what registration will ask about. A new command needs its id here, a text in fixedTexts or
// a branch in getCommandInfo, and a case in perform; its activity falls under the default rule of
// isCommandActive unless it gets a case there.
void GenericAppComponent::getAllCommands(juce::Array<juce::CommandID>& commands)
{
    const juce::CommandID ids[] = {cmd::getPhoto,
                                   cmd::openProject,
                                   cmd::savePreset,
                                   cmd::saveImage,
                                   cmd::saveProject,
                                   cmd::newProject,
                                   cmd::preferences,
                                   cmd::undo,
                                   cmd::redo,
                                   cmd::cut,
                                   cmd::copy,
                                   cmd::paste,
                                   cmd::pasteAndMatchStyle,
                                   cmd::deleteSelection,
                                   cmd::selectAll,
                                   cmd::zoomIn,
                                   cmd::zoomOut,
                                   cmd::fitInWindow,
                                   cmd::actualSize,
                                   cmd::hidePanels,
                                   cmd::about,
                                   cmd::makerInfo,
                                   cmd::productTips,
                                   cmd::makerProducts,
                                   cmd::checkForUpdates,
                                   cmd::revealPresetFolder,
                                   cmd::defineDefaultSettings,
                                   cmd::resetDefaultSettings};
    commands.addArray(ids, (int)std::size(ids));
}

// Returns the menu name of the save command and, if `description` is not null, fills in the longer
// text. The listed hosts all keep "Apply to Photo..." and differ only in the text; the last branch
// replaces both, giving "Save Photo..." when none of them matches.
juce::String GenericAppComponent::getSaveCommandName(juce::String* description) const
{
    juce::String name = "Apply to Photo...", text;
    if (isHostType(hostPhotoshop) || isHostType(hostPaintShop) || isHostType(hostPhotoApp))
        text = "Save your changes and go back to Host.";
    else if (isHostType(hostLightroom))
        text = "Save your changes and go back to Lightroom.";
    else if (isHostType(hostAperture))
        text = "Save your changes and go back to Aperture.";
    else if (isHostType(hostPhotos))
        text = "Save your changes and go back to Photos.";
    else
        name = "Save Photo...", text = "Saves your current photo";
    if (description != nullptr)
        *description = text;
    return name;
}

// The single rule for whether a command may run: getCommandInfo uses it for the enabled state
// shown and perform checks it again before acting. The busy test comes first and so overrides even
// the commands that are otherwise always active.
bool GenericAppComponent::isCommandActive(juce::CommandID id) const
{
    const bool enabled = mControlsEnabled;
    const bool inHost = isHostType(hostAnyEditor);
    // A save or question holds the document: the keys that reach the window meanwhile only move
    // the view.
    if (isBusy())
        return id == cmd::zoomIn || id == cmd::zoomOut || id == cmd::fitInWindow || id == cmd::actualSize;
    switch (id)
    {
    case cmd::preferences:
    case cmd::hidePanels:
    case cmd::makerInfo:
    case cmd::makerProducts:
    case cmd::checkForUpdates:
    case cmd::revealPresetFolder:
    case cmd::about:
        return true;
    // Outside a host this is refused only when a picture is loaded and the controls are disabled.
    // With no picture it stays active even though the controls are off, so that a first photo can
    // be opened.
    case cmd::getPhoto:
        return !inHost && !(mDocumentView != nullptr && mDocumentView->getDocumentImage() != nullptr && !enabled);
    case cmd::zoomIn:
    case cmd::zoomOut:
    case cmd::fitInWindow:
    case cmd::actualSize:
        // Zooming only changes the view, so a locked interface still allows it while the controls
        // are disabled.
        return enabled || mInterfaceLocked;
    case cmd::openProject:
    case cmd::newProject:
        return !inHost;
    case cmd::saveProject:
        return enabled && !inHost;
    // Covers undo, redo, the clipboard commands, saving an image or preset, the product tips and
    // the default settings.
    default:
        return enabled;
    }
}

void GenericAppComponent::getCommandInfo(juce::CommandID id, juce::ApplicationCommandInfo& result)
{
    if (id == AppCommands::saveImage)
    {
        juce::String description;
        const auto name = getSaveCommandName(&description);
        result.setInfo(name, description, "General", 0);
    }
    else if (id == AppCommands::about)
    {
        result.setInfo("About " + getAppName(), "", "General", 0);
    }
    else if (const auto* text = findFixedText(id))
    {
        result.setInfo(text->shortName, text->description, "General", 0);
    }
    else
    {
        // Leaves `result` untouched for an unknown id: no name, no keys and no active state are
        // set.
        return;
    }
    // Adds each key of the command. For redo the one matching row gives 'Z' with ctrl | shift;
    // deleteSelection matches none and gets no key.
    for (const auto& key : defaultKeys)
        if (key.id == id)
            result.addDefaultKeypress(key.keyCode, juce::ModifierKeys(key.modifiers));
    // This is the state at the time of asking and can be out of date by the time the command is
    // invoked.
    result.setActive(isCommandActive(id));
}

bool GenericAppComponent::perform(const InvocationInfo& info)
{
    // A key press reaches here even when the command went inactive after the menu was built.
    if (!isCommandActive(info.commandID))
        return false;
    switch (info.commandID)
    {
    case cmd::savePreset:
        showSavePresetDialog();
        break;
    case cmd::saveImage:
        saveImage();
        break;
    case cmd::undo:
        this->undo();
        break;
    case cmd::redo:
        this->redo();
        break;
    case cmd::selectAll:
        this->selectAll();
        break;
    case cmd::preferences:
        showPreferences();
        break;
    case cmd::getPhoto:
        this->getPhoto();
        break;
    // The four view commands share one check for a missing document view; without a view they do
    // nothing.
    case cmd::zoomIn:
    case cmd::zoomOut:
    case cmd::fitInWindow:
    case cmd::actualSize:
        if (mDocumentView != nullptr)
        {
            if (info.commandID == cmd::zoomIn)
                mDocumentView->zoomIn();
            else if (info.commandID == cmd::zoomOut)
                mDocumentView->zoomOut();
            else if (info.commandID == cmd::fitInWindow)
                mDocumentView->zoomToFit(false);
            else
                mDocumentView->zoomToActualSize();
        }
        break;
    case cmd::hidePanels:
        togglePanels();
        break;
    case cmd::makerInfo:
        openProductInfoPage();
        break;
    case cmd::makerProducts:
        openProductsPage();
        break;
    case cmd::productTips:
        showTipsPage();
        break;
    case cmd::checkForUpdates:
        this->checkForUpdates();
        break;
    case cmd::revealPresetFolder:
        revealPresetFolder();
        break;
    case cmd::about:
        showAboutBox();
        break;
    case cmd::defineDefaultSettings:
        saveStartupLayerSettings();
        break;
    case cmd::resetDefaultSettings:
        // Without settings nothing is reset. Otherwise the stored value is removed and the key
        // marked before saving, so that the save includes both changes.
        if (auto* settings = getSettings())
        {
            settings->removeValue("startupLayerSettings");
            markSetByUser(*settings, "startupLayerSettings");
            saveSettingsIfNeeded(settings);
        }
        break;
    case cmd::openProject:
        chooseProjectToOpen();
        break;
    case cmd::saveProject:
        saveProjectAs(false);
        break;
    case cmd::newProject:
        this->newProject(1);
        break;
    default:
        // Cut, copy, paste, paste and match style and delete have keys but no menu item, and do nothing.
        break;
    }
    // True means the command was accepted, not that it had an effect: it is also returned when
    // there was no view to zoom.
    return true;
}

// The positions are the menuIndex values getMenuForIndex switches on, from 0 for File to 3 for
// Help, so both must be changed together.
juce::StringArray GenericAppComponent::getMenuBarNames()
{
    return {"File", "Edit", "Window", "Help"};
}

// Builds the menu afresh on each call, so the items follow the current answers of
// supportsProjects, isLayerBased and the like. Without a command manager, or for an index outside
// 0 to 3, the menu is empty.
juce::PopupMenu GenericAppComponent::getMenuForIndex(int menuIndex, const juce::String&)
{
    juce::PopupMenu menu;
    auto* manager = commandManager.get();
    if (manager == nullptr)
        return menu;
    // The item takes its text, shortcut and enabled state from the manager, and choosing it
    // invokes the command through the manager, so no result has to be handled here.
    const auto add = [&](juce::CommandID id) { menu.addCommandItem(manager, id); };
    switch (menuIndex)
    {
    case 0:
        add(cmd::getPhoto);
        add(cmd::saveImage);
        menu.addSeparator();
        if (supportsProjects())
        {
            add(cmd::openProject);
            add(cmd::saveProject);
        }
        if (supportsNewProject())
            add(cmd::newProject);
        menu.addSeparator();
        add(cmd::savePreset);
        menu.addSeparator();
        add(cmd::preferences);
        menu.addSeparator();
        add(juce::StandardApplicationCommandIDs::quit);
        break;
    case 1:
        add(cmd::undo);
        add(cmd::redo);
        menu.addSeparator();
        add(juce::StandardApplicationCommandIDs::cut);
        add(juce::StandardApplicationCommandIDs::copy);
        add(juce::StandardApplicationCommandIDs::paste);
        // Leaves out only the menu item; the command and its key are registered either way.
        if (isLayerBased())
            add(cmd::selectAll);
        add(juce::StandardApplicationCommandIDs::deselectAll);
        break;
    case 2:
        add(cmd::zoomIn);
        add(cmd::zoomOut);
        add(cmd::fitInWindow);
        add(cmd::actualSize);
        menu.addSeparator();
        add(cmd::hidePanels);
        break;
    case 3:
        add(cmd::about);
        menu.addSeparator();
        if (isLayerBased() || hasSaveMenu())
        {
            add(cmd::revealPresetFolder);
            menu.addSeparator();
        }
        if (supportsDefaultSettings())
        {
            add(cmd::defineDefaultSettings);
            add(cmd::resetDefaultSettings);
            menu.addSeparator();
        }
        add(cmd::makerInfo);
        if (hasTipsPage())
            add(cmd::productTips);
        add(cmd::checkForUpdates);
        add(cmd::makerProducts);
        break;
    default:
        break;
    }
    return menu;
}

// The control column is moved by this component's animator, while the preset panel reports its own
// slide, so both have to be asked.
bool GenericAppComponent::arePanelsSliding()
{
    return mAnimator.isAnimating(mEffectControlColumn) || (mPresetPanel != nullptr && mPresetPanel->isSliding());
}

// Brings both panels back only when both are out; in any other state it hides whichever is still
// showing. With the presets out and the column visible, one press hides the column and the next
// shows both.
void GenericAppComponent::togglePanels()
{
    // A slide's last frames can already show the end position: a press then would move one panel
    // and leave the other, whose slide refuses a second start.
    if (arePanelsSliding())
        return;
    // Out means pushed fully past the window's edge, the bottom for the presets and the right for
    // the column. In a window 800 high, a preset panel at y = 800 is out and one at 799 still
    // counts as showing. A missing panel counts as not out.
    const bool presetsOut = mPresetPanel != nullptr && mPresetPanel->getY() >= getHeight();
    const bool columnOut = mEffectControlColumn != nullptr && mEffectControlColumn->getX() >= getWidth();
    // The preset panel is driven through its own button handler, as if its arrow had been clicked.
    // The cast gives null for a missing panel or one that is no button listener, and the calls
    // below are then skipped.
    auto* presetListener = dynamic_cast<juce::Button::Listener*>(mPresetPanel);
    if (presetsOut && columnOut)
    {
        // Stands in for the real arrow button and is identified by its name. It lives on the
        // stack, so the handler must not keep the pointer after it returns.
        juce::ImageButton upArrow("upArrowButton");
        if (presetListener != nullptr)
            presetListener->buttonClicked(&upArrow);
        showControlColumn();
        return;
    }
    juce::ImageButton downArrow("presetArrowDownButton");
    if (!presetsOut && presetListener != nullptr)
        presetListener->buttonClicked(&downArrow);
    if (!columnOut)
        hideControlColumn();
}
