#pragma once
// The one application controller: a component that fills the main window and owns the settings
// file, the document's state and the interface built inside it. Product differences are its
// virtual operations, overridden by GenericAppComponentLayers and the product's TamsorAppComponent.
// Everything here runs on the message thread; getInstance may be read from any thread once set.
#include "app/AppSettingsFile.h"
#include "app/BusyGate.h"
#include "app/ColorHistoryAddon.h"
#include "app/HandOverFile.h"
#include "app/HostDetection.h"
#include "app/HostPixelConversion.h"
#include "app/LeaseWait.h"
#include "app/SxShellLookAndFeels.h"
#include "app/SxUndo.h"
#include "app/layerpanel/LayerControllerDelegate.h"
#include "app/presets/PresetManager.h"
#include "app/presets/RenderPresetImagePreviewsThread.h"
#include "canvas/GenericAppDocument.h"
#include "foundation/SxAppDelegate.h"
#include "foundation/SxBackgroundRawFile.h"
#include "foundation/SxPropertySet.h"
#include "foundation/SxRect.h"
#include "layers/LayerCallbacks.h"
#include "layers/LayerManager.h"
#include "platform/KeptFile.h"
#include "services/online/OnlineShell.h"
#include "widgets/EaseComponentAnimator.h"
#include "widgets/SxAppHost.h"
#include "widgets/SxCallbacks.h"
#include "widgets/SxComponent.h"
#include "widgets/SxDialogs.h"
#include "widgets/SxOwnedParts.h"
#include "widgets/SxSettingsGate.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

class CropController;
class FileProblemAlerts;
class GenericAppDocument;
struct ProjectContents;
class SxCallOutBox;
class SxActivityContainer;
class SxCheckbox;
class Layer;
class LayerController;
class PreferencesPage;
class SxPanTool;
class SxTool;
#include "widgets/SxColorComponents.h"
class SxLabel;
class SxMainTabController;
class SxRoundRectangleButton;
class RenderThread;
class RendererWarmUpThread;
class SxImageAlphaByte;
class SxImageRgbaBytes;
class SxTabSegmentController;
class SxToolTabController;
namespace services
{
class SxAdvertisementClass;
class SxEmailSignupDialog;
class SxInfoWizardController;
class SxNewsController;
struct SxInfoWizardValues;
} // namespace services

/** One category of the effect list: its effect prototypes in order, a name and an icon. */
struct SxEffectCategory
{
    juce::String name;
    juce::Image icon;
    juce::Array<Layer*> effects; ///< prototypes; owned by the layer registry
};

/** The current category index and the ordered categories. */
struct SxEffectList
{
    juce::OwnedArray<SxEffectCategory> categories;
    int currentIndex = -1;

    SxEffectCategory* current() const { return categories[currentIndex]; }
};

class GenericAppComponent : public juce::ImageComponent,
                            public LayerManagerCallback,
                            public LayerCallback,
                            public juce::MultiTimer,
                            public juce::Button::Listener,
                            public SxControlChangedCallback,
                            public SxModelInputCallback,
                            public juce::ComponentListener,
                            public juce::FileDragAndDropTarget,
                            public SxAppHost,
                            public SxAppDelegate,
                            public LayerControllerDelegate,
                            public services::SxOnlineShell,
                            public PresetManagerCallback,
                            public SxNamingDialogCallback,
                            public juce::ApplicationCommandTarget,
                            public juce::MenuBarModel,
                            public ColorHistoryAddon
{
public:
    /** Timer ids of the one-shot steps this component sequences. */
    enum TimerId
    {
        hideControlColumnTimer = 100,
        showControlColumnTimer = 101,
        dismissSecondPopoverTimer = 701,
        completeStartUpTimer = 1000,
        reloadHostImageTimer = 8300,
        presetPreviewTimer = 3005,
        loadPresetTimer = 300,
        switchEffectTimer = 302,
        rebuildPresetsTimer = 500,
        reopenPresetDialogTimer = 512,
        reopenLayerPresetDialogTimer = 513,
        defaultSettingsSavedTimer = 4001,
        focusDocumentTimer = 9000,
    };

    /** Exit code of a start by an image editor whose exchange files are missing. */
    static constexpr int exitCodeExchangeMissing = 174;
    /** Exit code when the plug-in ends the program because its user cancelled. */
    static constexpr int exitCodeCancelledByPlugin = 175;

    /** Exit code of an automated run, or of a file host's hand-back, that wrote no picture. */
    static constexpr int automationFailedExitCode = 3;

    /** The current version stored as "lastVersionNumber": 1.1.7, one byte per number. */
    static constexpr int currentVersionNumber = 65799;

    GenericAppComponent();
    ~GenericAppComponent() override;

    /** The one component (null before the first is constructed). */
    static GenericAppComponent* getInstance();

    // ---- start-up and shut-down -----------------------------------------------------------------
    /** Host detection, the settings file, version bookkeeping, effect registration and the preset
        folders. Called once by the main window before buildInterface. */
    virtual void startUp();
    /** Creates every panel of the main window. */
    virtual void buildInterface();
    /** The final tooltip texts. */
    virtual void setTooltipTexts();
    /** Completion of start-up, run by the completion timer: focus, open panel states, the automated
        run, and the host's exchange request. */
    virtual void initializeComplete();
    /** Stops the render threads (warm-up, preset thumbnails, preview) and ends the waits for files
        another program holds; the owner calls it before deleting the component. */
    virtual void shutDown();
    /** True when the application may quit now; while an image-editor host is attached it refuses
        and asks "Quit or Apply?" instead. The settings are saved first (waiting for another
        process's lock up to the bound): when they cannot be, it refuses and says so and why in an
        alert, and asks the application to quit again once the alert is closed. */
    virtual bool quitRequested();
    /** Whether the host type answers `type` (1: any editor host, 7: the group 5-7, else equality). */
    virtual bool isHostType(int type) const;
    int getHostType() const { return mHostType; }
    /** The command line host detection read; set by the application before startUp. */
    void setCommandLine(const juce::String& commandLine) { mCommandLine = commandLine; }

    // ---- product switches and identity ----------------------------------------------------------
    virtual juce::String getHashTag() const { return {}; }
    virtual int getPresetRefreshVersion() const { return -1; }
    virtual int getDataClearVersion() const { return -1; }
    virtual bool presetPanelLeavesControlColumn() const { return false; }
    juce::String getDataFolderName() const override { return getAppName(); }
    virtual bool supportsPluginHosts() const { return false; }
    virtual void registerEffects() {}
    bool isLayerBased() const override { return false; }
    virtual bool supportsDefaultSettings() const { return true; }
    virtual bool supportsProjects() const { return false; }
    virtual bool supportsNewProject() const { return false; }
    virtual void setUpPresetFolders(bool copyAgain) {}
    virtual bool usesPresetCategories() const { return true; }
    juce::String getAppName() const override { return "GenericApp"; }
    virtual juce::String getMakerName() const { return "Halvane"; }
    juce::String getBundleId() const override { return {}; }
    virtual bool hasSaveMenu() const { return true; }
    virtual juce::String getProjectExtension() const { return "hhp"; }
    /** True unless the one-shot flag of skipNextRenderIndicator is set; clears it. */
    virtual bool consumeFirstRenderFlag() { return !std::exchange(mSkipNextRenderIndicator, false); }
    virtual bool rendersPresetPreviews() const { return false; }
    /** Whether the start renders a fresh document's stack once on a small picture of its own (see
        RendererWarmUpThread), so that the first photo's preview does not wait for the renderers'
        set-up. */
    virtual bool warmsUpRenderers() const { return true; }
    /** The prototypes of the layers a fresh document gets, bottom first: effect 0 of the current
        category. */
    virtual juce::Array<Layer*> getFreshDocumentPrototypes();
    RendererWarmUpThread* getRendererWarmUp() const { return mRendererWarmUp.get(); }
    /** Stops the preset thumbnail thread, waiting without limit, and deletes it. */
    void stopPresetPreviewRendering();
    /** Stops and deletes the thread, then starts a new pass over the current preset list. */
    void restartPresetPreviewRendering();
    RenderPresetImagePreviewsThread* getPresetPreviewThread() const { return mPresetPreviewThread.get(); }
    virtual bool supportsManualRedraw() const { return false; }
    virtual bool limitsOpenedImageSize() const { return false; }
    /** The largest picture side a full render may have: the GPU's texture size. */
    virtual int getMaxRenderDimension() const;
    /** The square the preview's working image is fitted into. */
    virtual SxRect getPreviewSizeLimit() { return SxRect(0.0f, 0.0f, 2000.0f, 2000.0f); }
    virtual bool smoothsWorkingImage() const { return false; }
    virtual bool sharpensWorkingImage() const { return false; }
    virtual bool showsOriginalButton() const { return true; }
    virtual bool centresToolButtons() const { return true; }
    virtual bool hasTipsPage() const { return false; }
    virtual void showTipsPage() {}
    void openProductInfoPage() override {}
    virtual void appResumed() {}

    /** Empties the application's data folder "<appdata>/<app name>": every entry but the hidden
        ones goes, symbolic links as links (what they point to stays). Nothing when the name is
        empty or could leave the folder. */
    virtual void clearApplicationData();

    // ---- menus and commands ---------------------------------------------------------------------
    /** The process's command manager (made by the last component constructed), or null. */
    static juce::ApplicationCommandManager* getCommandManager();
    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands(juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo(juce::CommandID id, juce::ApplicationCommandInfo& result) override;
    bool perform(const InvocationInfo& info) override;
    /** Whether the command may run now: most need the interface enabled; see AppCommands.h. */
    bool isCommandActive(juce::CommandID id) const;
    /** "Save Photo..." or, in an image-editor host, "Apply to Photo..."; its description too. */
    juce::String getSaveCommandName(juce::String* description) const;
    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex(int menuIndex, const juce::String& menuName) override;
    /** Commands run through the command manager, not from here. */
    void menuItemSelected(int, int) override {}
    /** Tab: both panels come in when both are out, otherwise those in view go out. Nothing while
        either still slides, so the two never part ways. */
    void togglePanels();
    /** The effect column or the preset browser is still moving. */
    bool arePanelsSliding();

    // ---- preferences, about box and small operations ---------------------------------------------
    /** Slides the preferences page down from the top edge as a modal child. */
    virtual void showPreferences();
    /** The page's "Done": it slides up out of sight in 300 ms, then leaves the modal slot and goes
        (removePreferencePage). Ignored while the page slides. */
    void closePreferences();
    void removePreferencePage();
    /** The about box over the document area: icon, name, version and maker; a click closes it. */
    void showAboutBox();
    /** Sets the built-in presets up again (the user's own stay). */
    virtual void restoreFactoryPresets();
    /** Disables the top bar, the tool strip and the preset list; the zoom commands stay on. */
    virtual void lockInterface(int mode);
    /** The reverse of lockInterface. */
    virtual void unlockInterface();
    bool isInterfaceLocked() const { return mInterfaceLocked; }
    int getInterfaceLockMode() const { return mInterfaceLockMode; }
    /** Set when the last modal child went and nothing is modal any more. */
    bool getModalOverlayFlag() const { return mModalOverlayFlag; }
    virtual void idleHook() {}
    virtual juce::String getEmptyText() { return {}; }
    virtual void requestFileList() { getFileList(); }
    virtual juce::StringArray getFileList() { return {}; }
    /** The preset folders' root: "<appdata>/<app name>/EffectPresets". */
    virtual juce::File getPresetsRootFolder() const;
    /** The open preferences page or about box, or null. */
    juce::Component* getPreferencePage() const;
    juce::Component* getAboutBox() const { return mAboutBox.getComponent(); }

    // ---- projects (the layered component reads and writes them) -----------------------------------
    /** The "Open Project" command's file dialog; nothing without project support. */
    virtual void chooseProjectToOpen() {}
    /** Saves the document as a project (in place when it came from one); `openPendingAfterwards`
        then opens what "NeedsToLoadImagePath" names. Nothing without project support. */
    virtual void saveProjectAs(bool openPendingAfterwards) {}
    void saveProjectAs() override { saveProjectAs(false); }
    /** The "New Project" command: nothing in this program. */
    virtual void newProject(int) {}

    // ---- files ----------------------------------------------------------------------------------
    /** A file parsed as XML into a property-set dictionary; an empty set when it does not parse. */
    virtual SxPropertySet readPropertySetFile(const juce::File& file);
    /** The lines of a text file that is not XML; empty for an XML file, an empty one or one that is not
        UTF-8 text. */
    virtual juce::StringArray readTextFileLines(const juce::File& file);

    // ---- work that blocks in a loop of its own ---------------------------------------------------
    /** Held by every step that runs a loop of its own while it holds the document (the activity
        windows, a save from its render to its write, a question before a project opens). Photos
        and projects handed over meanwhile (a second start, a drop), saves asked for by a timer and
        a quit wait at it and come in order once that work has ended (BusyGate.h). */
    BusyGate& getBusyGate() { return mBusyGate; }
    bool isBusy() const { return mBusyGate.isBusy(); }
    /** Called first by the timer callbacks: a step of `timerId` that changes the document or
        starts a save, fired inside such work, runs once it has ended. True when it was kept. */
    bool waitsWhileBusy(int timerId);

    // ---- documents ------------------------------------------------------------------------------
    /** Replaces the document with the picture in the file: decoded (TIFF through libtiff, the rest
        by content, JPEGs turned upright), its resolution and metadata kept, the raw copy
        "origBeforeEdit.tmp" written (on a thread of its own), then the document set-up. The new picture is decoded
       before anything is released, so a file that cannot be read leaves the document as it was and tells the user.
       `fitLater` keeps it fitted as the view changes size (the window taking its size at the start)
       until the user zooms or moves it. False when it could not be opened. */
    virtual bool openImage(const juce::File& file, bool fitLater);
    /** The wait for a photo, project or preset another program holds a lease on (readWaitsForLease). */
    const LeaseWait& getLeaseWait() const { return mLeaseWait; }
    /** The wait for the settings file, which another program held a lease on at start. */
    const LeaseWait& getSettingsLeaseWait() const { return mSettingsLeaseWait; }
    /** Whether the settings still wait for another program to let go of their file: what they
        hold is then the defaults, not the user's. */
    bool settingsWaitToBeRead() const;
    /** Reads a project file; nothing without project support (the layered component reads them). */
    virtual void openProject(const juce::File& file) {}
    // ---- presets (app/presets/GenericAppComponentPresets.cpp) ------------------------------------
    /** Asks for a preset name ("Save Preset"); the answer comes to namingDialogFinished. Also the
        share panel's "Save Preset". */
    void showSavePresetDialog() override;
    /** Checks the name, asks "Replace Preset?" when a preset of either kind has it in the current
        folder (Cancel asks for a name again 400 ms later), then writes the preset behind "Saving
        Preset..." on a worker. Only the last dialog opened is listened to. */
    virtual void namingDialogFinished(const juce::String& name, SxNamingDialog* dialog);
    /** Writes the preset called name into the browser's current folder: kind 0 the whole stack,
        1 the selected layers, with a thumbnail of the stack's render. Runs on a
        SavePresetActivityWindow's worker while the overlay blocks the user; what the message
        thread must do afterwards (the browser's rebuild, a failure's alert) is posted to it. False
        when nothing was written; the old preset of that name then stays. */
    virtual bool writePresetFile(const juce::String& name, int kind);
    /** Applies the chosen preset (timer 300): the file is read and checked whole first; a file
        that cannot be read, or whose layers are all unknown, changes nothing and says so; a layer
        preset that would pass the layer limit adds nothing and says so. */
    void loadChosenPreset();
    /** During a preview render: the render is asked to stop, and its end loads the chosen preset.
        True when the load was put off (during a save's render, where it cannot come, it is not
        taken). */
    bool putsPresetLoadOff();
    /** presetChosen without ending a kept Get Photo key: also the choice a render's end loads
        (putsPresetLoadOff), older than a key pressed during that render. */
    void takePresetChoice(const juce::File& presetFile);
    /** The preset file presetChosen remembered last. */
    juce::File getChosenPresetFile() const { return mChosenPresetFile; }
    /** The preset browser; null before the interface is built. */
    PresetManager* getPresetManager() const { return mPresetPanel; }
    SxNamingDialog* getCurrentPresetDialog() const { return mCurrentPresetDialog.getComponent(); }
    void nameEntered(juce::String text, SxNamingDialog* dialog) override { namingDialogFinished(text, dialog); }

    // ---- PresetManagerCallback -------------------------------------------------------------------
    bool presetRenderInProgress() override { return mRenderInProgress; }
    /** Remembers the file and, with a picture open and no render running, loads it 100 ms later
        behind "Loading Preset". */
    void presetChosen(const juce::File& presetFile) override;
    void presetDeleted(const juce::File& presetFile) override;
    /** New random settings for the one selected top-level effect layer (layered documents; more or
        none selected: nothing) or the first effect layer, rendered; recorded for undo in any case.
        While a render reads the stack, once it has ended (SxSettingsGate). */
    void randomizeEffect() override;
    void effectTileChosen(int effectIndex) override;
    juce::Array<juce::Image> getAppIcons() override;
    juce::StringArray getAppNames() override;
    /** Another category (clamped into the list) becomes current, is stored as "LastCategory" and
        the browser's tiles follow; the same index does nothing. */
    void appChosen(int appIndex, int effectIndex, bool renderNow) override;
    void appChosenByName(const juce::String& appName, int effectIndex, bool renderNow) override;
    void presetCategoryChosen(int, int, bool) override;
    /** Files handed over by the system: nothing to do in this program. */
    virtual void openFiles(const juce::StringArray& paths) {}
    /** The document set-up after an open: the working image fitted into the thumbnail limit, the
        stack rebuilt on it with the stored default layers or the default effect, the undo store
        seeded; the first time also the interface is readied. */
    virtual void updateProjectState(bool markFresh);
    /** The working image made again from the source image (and the host's mask scaled to it), and
        the stack emptied down to a new image layer showing it, fitted into the view. */
    void rebuildStackOnSourceImage();
    /** The layers the set describes put above the image layer, given the working image, the
        selected one's controls shown, all rendered; returns what of the set could not be taken.
        storedOnThisPhoto (a project's own stack): the layers keep the placements and brush strokes
        stored with them; otherwise they are told of the new photo, which resets those. */
    StoredStackProblems loadStackOntoWorkingImage(SxPropertySet& set, bool notify, bool storedOnThisPhoto = false);
    /** Replaces the document with a project read completely beforehand: its photo (taken over),
        resolution, layers and colours; the undo store starts again from it. Returns the layers
        left out or not read as stored, for the words that tell the user. */
    StoredStackProblems adoptProject(ProjectContents& contents);
    /** The open-file dialog, then openImage of an existing choice. A cancel leaves "ImagePath"
        at the photo that stays open. */
    virtual void getPhoto();
    /** Keeps a press of Get Photo's key that comes while only a preview render holds the window
        (its busy box makes the command inactive): the dialog opens once the render has ended, and
        whatever holds the document then (a save, a question). True when the press was kept. */
    bool keepGetPhotoKeyDuringRender(const juce::KeyPress& key);
    /** A photo, project or preset chosen after such a press (dropped, handed over, clicked): the
        newer choice wins, and the kept press opens no dialog. */
    void forgetKeptGetPhotoKey() { mGetPhotoKeptForRender = false; }
    /** The open dialog's choice: an empty file when cancelled. Tests replace it. */
    virtual juce::File chooseImageToOpen();

    // ---- cropping -------------------------------------------------------------------------------
    /** Opens the crop panel on the photo as opened ("origBeforeEdit.tmp") in a call-out box
        pointing at `button`, showing the last crop; nothing while one is open. */
    void openCropPanel(juce::Component& button);
    /** Crops the photo as opened to the panel's rectangle, closes the panel and sets the document
        up again on the cut-out (the layers start afresh). */
    void applyCrop();
    /** Closes the panel and its box and lets the crop image go. */
    void closeCropPanel();
    CropController* getCropPanel() const noexcept { return mCropPanel.get(); }
    SxCallOutBox* getCropBox() const noexcept { return mCropBox.get(); }
    /** The last applied crop in fractions of the photo as opened ((0, 0, 0, 0) after an open), and
        its ratio mode. */
    SxRect getCropRect() const noexcept { return mCropRect; }
    int getCropMode() const noexcept { return mCropMode; }
    /** The default layers of a fresh document: effect 0 of the current category. */
    virtual void resetToDefaultEffect();
    /** Readies the interface after the first document set-up: controls enabled, focus taken. */
    virtual void showInfoPage();

    /** Renders the stack at full resolution and writes it: to the automation path (made unique
        with " (n)", also when a file takes the name during the write), else to the file the save
        dialog gives (replacing only a file that was there as it was chosen). JPEG, PNG or TIFF by
        the name's ending, with the photo's resolution (and metadata for framework-decoded photos). */
    void saveImage() override;
    /** The save dialog's choice for `defaultFile`: an empty file when cancelled. Tests replace it. */
    virtual juce::File chooseSaveTarget(const juce::File& defaultFile);
    /** Writes `result` to `target` in the format its name ends with ("png", "tiff"/"tif",
        "jpg"/"jpeg", any case), with the document's resolution; a JPEG is put on white first.
        The picture goes to a file beside the target that replaces it only when complete, so a
        failed write leaves an existing file as it was. With ExistingTarget::keep a file at the
        target, also one that appeared during the write, stays as it was, and the picture takes
        the first free name findFreeSavePath gives. The file written (its name also in the
        "ImagePath" setting), or an empty file when nothing was written; a write that failed (not
        an unknown ending) also says why in getLastSaveProblem. */
    juce::File writePicture(const SxImageRgbaBytes& result, const juce::File& target,
                            platform::ExistingTarget existing);
    /** Why the last write failed, naming the file; empty after a good one. */
    const juce::String& getLastSaveProblem() const { return mLastSaveProblem; }
    /** `path` itself when nothing exists there, else the first free "<base> (n)<ext>", n from 1. */
    static juce::File findFreeSavePath(const juce::File& path);
    /** The file the last save wrote, or an empty file when it wrote nothing. */
    juce::File getLastWrittenPicture() const { return mLastWrittenPicture; }

    /** The picture as opened (full size), the scaled one the stack renders from, and the crop
        panel's copy; null before the first open. Owned by the component. */
    SxImageRgbaBytes* getWorkingImage() { return mWorkingImage; }
    juce::File getCurrentImageFile() const { return mCurrentImageFile; }
    juce::Point<float> getResolution() const { return {mResolutionX, mResolutionY}; }
    const juce::NamedValueSet& getImageMetadata() const { return mImageMetadata; }
    /** "origBeforeEdit.tmp", the full-size raw copy of the opened photo in this process's own folder
        (getSxProcessFolder: another window's process on the same data folder keeps its own), once
        any write of it in progress has ended (so it may be read or removed at once). An invalid
        File when that folder cannot be made. */
    juce::File getRawCopyFile() const;

    // ---- rendering ------------------------------------------------------------------------------
    /** Starts a preview render of the region (null: the whole picture) on a RenderThread, the busy
        box modal over the view (on screen only with `showIndicator`); the effect column's sliders
        still take the mouse meanwhile (takesInputDuringPreview). Asked while a preview renders, a
        whole preview follows that one, whose picture is then not shown. Dropped while renders are
        suppressed and while no picture is open. */
    virtual void requestPreviewRender(bool showIndicator, const SxRect* region);
    /** Whether `target` takes mouse input while a preview renders: a slider of the effect column,
        which only writes a number into its layer and asks for a preview. */
    bool takesInputDuringPreview(const juce::Component& target) const;
    /** A full preview with the busy box shown. */
    virtual void invalidatePreview();
    /** Renders the whole stack (reusing clean layers) and shows it. */
    virtual void previewRenderFinished();
    /** Finishes a preview thread on the message thread: shows the result, drops the busy box,
        joins and deletes the thread; when a change came meanwhile, starts the next preview
        instead of showing this one. Ignores a thread that is not the current one. */
    void finishPreviewRender(RenderThread* thread);
    /** Logs the render time (logStopwatchA) when TAMSOR_RENDER_TIMES is set and not empty. */
    virtual void renderComplete();
    /** Hands the image to the document view (null shows nothing). */
    virtual void showResult(SxImageRgbaBytes* image);
    /** The whole stack at the source picture's full size, rendered modally behind "Rendering...".
        The caller owns the result (one reference); null without a picture, and null when the render
        failed (getLastRenderProblem says why). */
    virtual SxImageRgbaBytes* renderFullResolution(bool);
    /** Why the last preview or full-size render failed, in words; empty after one that did not. */
    const juce::String& getLastRenderProblem() const { return mLastRenderProblem; }
    /** Stops a running preview thread, waiting for it, and deletes it. The setting changes held
        meanwhile reach their layers, which they mark; a preview asked for is not started. */
    void stopPreviewRenderThread();
    /** The one preview render thread, or null. */
    RenderThread* getPreviewRenderThread() const { return mPreviewThread.get(); }
    bool isRenderInProgress() const { return mRenderInProgress; }
    /** Set by the automated run: no preview render starts for the rest of the process. */
    void suppressRenders(bool suppressed = true) { mRendersSuppressed = suppressed; }
    bool areRendersSuppressed() const { return mRendersSuppressed; }
    /** The last preview composite (owned by the stack's layers), or null. */
    SxImageRgbaBytes* getLastComposite() const { return mLastComposite; }

    // ---- effects --------------------------------------------------------------------------------
    /** Adds a new layer of effect `index` of the current category on top, selects it and shows its
        controls. Nothing until a picture is open. */
    virtual void selectEffect(int index, bool renderNow);
    /** Adds a clone of `prototype` (random starting values, wired to this component and the
        picture) on top, marks it dirty and invalidates the stack from it. Returns the new layer. */
    virtual Layer* installEffectLayer(Layer* prototype, bool renderNow);
    /** A new layer cloned from `prototype`, wired and dirty, not in the stack. Owned by the caller. */
    Layer* createLayer(Layer* prototype) override;
    /** Shows the controls of `layer` (null: none) in the right column and its tools in the strip. */
    void layerSelected(Layer* layer) override;
    /** The type names of the first category's effects, in order. */
    juce::StringArray getAddLayerNames() const;
    /** Adds effect `index` of the first category above the selection (through the layer panel
        when there is one). */
    void addLayerChosen(int index);

    // ---- the layer panel's delegate -------------------------------------------------------------
    /** The type names of the first category's effects. */
    void fillAddLayerList(SxPopoverComboBox& list) override;
    void addLayerChosen(SxPopoverComboBox&, int index) override { addLayerChosen(index); }
    /** Asks for the name of a layer preset of the selected layers ("Save selected Layer(s) as
        Preset"). */
    void saveSelectedLayersAsPreset() override;
    void skipNextRenderIndicator() override { mSkipNextRenderIndicator = true; }
    /** Stops a preview render; before layers go, also takes every layer's controls and tools off
        the screen and shows the photo in place of a composite a layer owns (detachLayerControls,
        which selects nothing). */
    void prepareStackChange(bool layersWillBeDeleted) override;
    /** The document set up again from the photo and the start-up layers. */
    void resetLayers() override { updateProjectState(true); }
    /** The layer panel (layered documents); null before the interface is built. */
    LayerController* getLayerPanel() const { return mLayerPanel.get(); }
    /** Rebuilds the layer panel's rows from the stack (after the stack was replaced). */
    void refreshLayerPanel();
    /** The "Select All" command: the active tool gets Ctrl+A while a picture is shown, no preview
        render runs and no modal component is open. */
    virtual void selectAll();
    juce::String getCurrentEffectName() const;
    int getCurrentEffectIndex() const { return mEffectList.currentIndex; }

    /** Fills the right column with the layer's control pages and the strip with its tools. */
    void showLayerControls(Layer* layer);
    /** The strip when the tools are not centred: the layer's tool panel centred in it, or the
        strip hidden under the top bar when the layer has none. */
    void showToolPanelInTheMiddle(SxComponent* panel);
    /** Takes every layer's controls and tools out of the column and the strip, and shows the photo
        in place of the composite a layer owns (before layers go). */
    void detachLayerControls();

    // ---- undo -----------------------------------------------------------------------------------
    /** Steps the stack back to the previous snapshot and shows it; nothing at the oldest. */
    virtual void undo();
    /** Steps it forward again; nothing at the newest. */
    virtual void redo();
    /** Empties the undo store and records the current stack as its first snapshot. */
    void resetUndoStore();
    const SxUndo& getUndoStore() const { return mUndo; }
    /** Snapshots asked for while a token lives are one step, pushed when the last token goes. */
    std::shared_ptr<void> gatherUndoSnapshots() override;

    // ---- drops ----------------------------------------------------------------------------------
    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    /** Only the first path counts; it is opened as a picture. */
    void filesDropped(const juce::StringArray& files, int x, int y) override;

    /** The "-r" run: no preview renders from now on, open the automation image, save the drawing
        to the automation path. The completion of start-up quits afterwards. */
    virtual void runAutomation();
    /** A random effect index of the current category (0 for an empty one). */
    virtual int chooseRandomEffectIndex();
    /** A random effect on top, every layer randomised, rendered and recorded for undo; while a
        render reads the stack, once it has ended (SxSettingsGate). */
    virtual void applyRandomEffect();
    /** The thumbnail buttons of the preset browser's list, in order (none without a browser). */
    virtual juce::Array<juce::Button*> getPresetThumbnailButtons();
    /** The effect preset files those thumbnails show, in the same order. */
    virtual juce::Array<juce::File> findEffectPresetFiles();
    /** Stores the current stack as "startupLayerSettings", which every later open applies. */
    virtual void saveStartupLayerSettings();

    /** The image exchange file the filter plug-in writes (".HalvImg.dat" in the root of the local
        application-data folder). */
    static juce::File getHandOverImageFile();

    // ---- the image editor's exchange (hosts 2, 9 and 10 hand over pixels) ------------------------
    /** Host types whose picture arrives through the exchange files. */
    bool exchangesPixelsWithHost() const;
    /** After 500 ms, the four exchange paths in the local data folder. */
    void setUpHandOverPaths();
    /** Ends the process with exitCodeExchangeMissing unless the start flag and request are there;
        reads the product name and the action length. */
    void readHandOverHeader();
    /** Reads the request at path (the header only, or all of it: converts the pixels and the mask,
        deletes the request and replays or starts the interactive run). False for a request that
        is missing or cannot be converted safely, or whose recorded settings cannot be replayed. */
    bool readHostImageFile(const juce::File& path, bool headerOnly);
    /** The whole request (timer 8300); a missing or bad one ends the process with its code. */
    void reloadHostImage();
    /** Interactive work, or the recorded settings rendered and written back at once. False, with
        the reason in the hand-over problem and nothing written back, when the recorded settings
        cannot be read, hold no layers, or hold a layer that cannot be made or read as recorded. */
    bool replayHostAction();
    /** The replay of a component that is not layer-based: one effect with the recorded settings. */
    void replayEffectSettings(SxPropertySet& recorded);
    /** Puts the random sequences where they stood when the recorded picture was rendered, so the
        replay gives the same bytes. */
    void continueRecordedRandomSequence(const SxPropertySet& recorded);
    /** Fills the result block from the finished picture in the host's layout. */
    void convertResultToHostLayout(const SxImageRgbaBytes& result);
    /** Renders, writes the result and its marker and quits. A failure writes no marker, tells the
        user and keeps the program open; false then. */
    bool writeBackToHost();
    /** One line on standard error and exitCodeExchangeMissing, at once: the plug-in waits for this
        process and has nobody else to tell. */
    [[noreturn]] static void endForUnusableRequest(const juce::String& why);
    /** Why the last readHostImageFile failed. */
    juce::String getHandOverProblem() const { return mHandOverProblem; }
    /** The settings that made the picture: the layer stack as XML text, and where the random
        sequences stood when the handed-back picture began to render. */
    juce::String createActionDocument();
    const HostImageHeader& getHostRecord() const { return mHostRecord; }
    int32_t getHostActionLength() const { return mHostActionLength; }
    juce::String getHostProductName() const { return mHostProductName; }
    const HostPixelBlock& getHostResultBlock() const { return mHostResultBlock; }
    const SxImageAlphaByte* getHostMask() const { return mHostMask; }
    /** The host's mask at the working image's size, which the preview is masked with. */
    const SxImageAlphaByte* getScaledHostMask() const { return mScaledHostMask; }
    /** Keeps the unprocessed picture outside the host's selection: composites it over the result
        through the mask, then multiplies the result's alpha by its alpha. */
    virtual void maskResultForHost(SxImageRgbaBytes& result, const SxImageRgbaBytes& unprocessed,
                                   const SxImageAlphaByte& hostMask);

    // ---- the automated run (stored by the command line, run when start-up completes) ----------
    void setAutomation(const juce::String& imagePath, const juce::String& savePath);
    bool hasAutomation() const { return mAutomation; }
    juce::String getAutomationImagePath() const { return mAutomationImagePath; }
    juce::String getAutomationSavePath() const { return mAutomationSavePath; }

    // ---- settings -------------------------------------------------------------------------------
    /** The user settings file; null before startUp opened it. */
    juce::PropertiesFile* getSettings();
    int getStoredVersion() const { return mStoredVersion; }
    bool usesImageLocation() const { return mUseImageLocation; }
    /** What tells the user of their own files that could not be read or saved; null before start-up
        completes, and in a run nobody watches. Not owned. */
    FileProblemAlerts* getFileProblemAlerts() const { return mFileProblemAlerts.get(); }
    /** The name of the alert that the settings could not be saved as the program quits. */
    static constexpr const char* settingsNotSavedAlertName = "settingsNotSavedAlert";
    /** Why the last "Define Current Settings as Defaults" saved nothing; empty when it saved them or
        their save waits for another process to let go of the settings file. */
    juce::String getDefaultSettingsProblem() const { return mDefaultSettingsProblem; }

    // ---- effect list ----------------------------------------------------------------------------
    /** Appends `layer` (a prototype) to the current category, making the first category (named
        after the application, with the "icon_png" icon at 128 x 128) on first use. */
    void addEffectToList(Layer* layer);
    /** Appends a category and makes it the current one. */
    void addEffectCategory(const juce::String& name, const juce::Image& icon);
    SxEffectList& getEffectList() { return mEffectList; }
    /** The current category, or null before the first effect was listed. */
    SxEffectCategory* getCurrentEffectCategory() const { return mEffectList.current(); }

    // ---- interface ------------------------------------------------------------------------------
    /** Shows the tooltip window when preferences::showToolTips is on; returns the setting. */
    virtual bool setShowTooltipsFromSettings();
    virtual void removeTooltipWindow();
    juce::TooltipWindow* getTooltipWindow() { return mTooltipWindow.get(); }
    virtual void enableTopBarButtons();
    virtual void disableTopBarButtons();
    /** Whether a picture has been opened (the working image exists). */
    virtual bool hasWorkingImage() const { return mWorkingImage != nullptr; }
    bool areControlsEnabled() const { return mControlsEnabled; }
    /** Asks the application to quit as if the system had asked (the update checker's request). */
    virtual void updaterRequestsShutdown();
    /** The "check for updates" command: a thread that asks the update checker to check and show
        its dialog. Returns at once. */
    void checkForUpdates();
    /** Lays the right column's layer list, splitter bar and effect controls out top to bottom;
        `storeSizes` records the splitter proportions in the settings. */
    void layoutSplitter(bool storeSizes);
    /** Shows the shared busy box over the document view with `text`, spinning or finished; with
        `show` false it is only made. */
    virtual void showActivityIndicator(const juce::String& text, bool spinning, bool show);
    /** Removes and deletes the busy box. */
    virtual void hideActivityIndicator();
    SxActivityContainer* getActivityIndicator() const { return mActivityIndicator.get(); }

    /** Slides the effect control column out to the right (the "arrowRightButton"); `byUser` false
        for the program's own slides (the first state at start). */
    void hideControlColumn(bool byUser = true);
    /** Slides it back in (the "leftArrowButton"). */
    void showControlColumn(bool byUser = true);
    /** The first direct or nested child whose component ID is `id`, or null. */
    juce::Component* findChildById(const juce::String& id) const;
    bool isModalOverlayShown() const { return mModalChildren.size() > 0; }

    // ---- framework ------------------------------------------------------------------------------
    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseUp(const juce::MouseEvent&) override {}
    /** Keys go to the selected layer, then to the active tool; space is always taken. */
    bool keyPressed(const juce::KeyPress& key) override;
    /** Holding space pans with the pan tool whatever tool is current; other key states go to the
        selected layer, then to the active tool. (Tab runs the "Hide Panels" command.) */
    bool keyStateChanged(bool isKeyDown) override;
    void timerCallback(int timerId) override;
    /** Buttons report as controls (controlChanged); the compare button reports its own presses. */
    void buttonClicked(juce::Button* button) override;
    /** What the main window's buttons do, by component name. */
    void controlChanged(juce::Component* control) override;
    /** The rendering-mode box: flips "manualRedraw"; the Render button shows while it is on, and
        switching it off renders at once. */
    void toggleManualRedraw();
    void componentMovedOrResized(juce::Component& component, bool wasMoved, bool wasResized) override;

    // ---- LayerManagerCallback and LayerCallback --------------------------------------------------
    /** The stack changed: a preview render of the region. */
    void layerStackChanged(bool renderNow, const SxRect* region) override { requestPreviewRender(renderNow, region); }
    /** The same (the manual-redraw setting has no effect in this program). */
    void previewInvalidated(bool renderNow, const SxRect* region) override { requestPreviewRender(renderNow, region); }
    /** 1.0 without a picture, else max(width, height) / 1024 of the image layer's picture (so a
        full-resolution render draws at its own scale). Render thread. */
    float getRenderScale() override;
    /** Renders the region at once on the calling thread and refreshes it in the view; nothing
        while a preview thread runs. */
    void renderRegionNow(const SxRect& region, bool regionRequestFlag) override;
    SxImageRgbaBytes* getSourceImage() override { return mSourceImage; }
    /** Pushes the whole stack (nested sets, "ActiveUndoLayer" when one layer is selected) into the
        undo store; nothing without a picture. While a gatherUndoSnapshots token lives, notes only
        that one is asked for. */
    void recordUndoSnapshot() override;
    /** Makes `tool` the current canvas tool unless it already is or the selected layer refuses:
        the old tool is switched off, the new one becomes the view's active tool; none gives the
        view the normal cursor. */
    void activateTool(SxKitTool* tool) override;
    SxKitTool* getCurrentTool() override;
    void forgetCurrentTool() override;
    bool hasCanvasTools() override { return true; }
    /** Rebuilds the tool strip when the interface has one. */
    void rebuildToolStrip(bool includeLayerTools, bool showToolPanel) override;
    SxKitTool* getPanTool() override;
    /** The zoomable view of the picture; created by startUp. */
    GenericAppDocument* getDocumentView() override { return mDocumentView; }
    /** Shows the working image itself (on) or the stack's composite (off). */
    virtual void showSourceImage(bool on);
    bool isShowingSourceImage() const { return mShowingSource; }
    /** The most effect layers a stack holds: 10. */
    int getMaxLayerCount() override { return 10; }
    /** A plain layer panel row. */
    LayerItemPtr createLayerItem(Layer& layer, bool showVisibilityButton) override;
    SxRect getThumbnailSizeLimit() override { return SxRect(0.0f, 0.0f, 1350.0f, 1350.0f); }
    /** The layer stack; created by startUp with this component as its listener. */
    LayerManager* getLayerManager() { return mLayerManager.get(); }

    // ---- online services (SxOnlineShell) -------------------------------------------------------
    /** Opens an http, https or mailto address in the user's browser or mail program; any other
        address is refused. */
    void openWebPage(const juce::String& address) override;
    /** The maker's products page. */
    void openProductsPage() override;
    /** Shows the preset folder in the file manager (made first when missing); without the
        desktop's opener, says what to install. */
    void revealPresetFolder();
    /** The news button shows while there are items; its badge counts the unseen ones. */
    void newsCountChanged(int total, int unviewed) override;
    /** Sending needs the send-to controller of layered documents: nothing here. */
    void sendToApp(const juce::File&) override {}
    /** Opens the newsletter sign-up dialog unless one is open. */
    void openEmailSignup() override;
    /** Deletes the tips pages or the sign-up dialog once they have closed. */
    void onlinePanelClosed(juce::Component& panel) override;
    /** The notification check (when the pop-up exists and this run may go online). */
    virtual void checkForNotifications();
    /** The news check, likewise. */
    virtual void checkForNews();
    /** False in an automated run (from its command line on): it never asks the maker's server. */
    bool mayUseOnlineServices() const;
    /** Opens the tips pages unless they are open already; the component owns them. */
    void openTipsPages(const services::SxInfoWizardValues& values);
    services::SxAdvertisementClass* getNotificationPopup() const { return mNotificationPopup.get(); }
    services::SxNewsController* getNewsController() const { return mNewsController.get(); }
    services::SxInfoWizardController* getTipsPanel() const { return mTipsPanel.get(); }
    services::SxEmailSignupDialog* getEmailSignupDialog() const { return mEmailSignupDialog.get(); }

    // ---- SxAppHost ------------------------------------------------------------------------------
    juce::Component& getAppComponent() override { return *this; }
    void showModalChild(juce::Component& child, int flag) override;
    void removeModalChild(juce::Component* child) override;
    bool isQuitRequested() const override { return mQuitRequested; }
    std::shared_ptr<void> holdDocumentWhileAsking() override
    {
        return std::make_shared<BusyGate::Scope>(mBusyGate, BusyGate::Hold::question);
    }
    std::shared_ptr<void> holdDocumentForConfirmedWork() override
    {
        return std::make_shared<BusyGate::Scope>(mBusyGate, BusyGate::Hold::work);
    }
    juce::Component* getMainWindow() override { return getTopLevelComponent(); }
    juce::Component* getEffectControlComponent() override { return mEffectControlColumn; }
    juce::ApplicationProperties& getAppProperties() override { return mSettings->properties(); }
    void setUseImageLocation(bool useImageLocation) override { mUseImageLocation = useImageLocation; }
    void setShowTooltips() override { setShowTooltipsFromSettings(); }
    void hideTooltips() override { removeTooltipWindow(); }
    void rebuildDefaultPresets() override { restoreFactoryPresets(); }
    SxControlChangedCallback* getControlChangedCallback() override { return this; }
    void focusDocumentView() override;
    juce::Array<SxKitTool*> getAppTools() override { return mAppTools; }
    SxKitTool* getDefaultTool() override { return getPanTool(); }
    void setActiveTool(SxKitTool* tool) override { activateTool(tool); }

protected:
    /** The layer keys and tool changes go to: the selected layer (layered documents) or layer 1. */
    Layer* selectedOrFirstLayer() const;
    /** The host type from the command line or the parent process (only with supportsPluginHosts). */
    void detectPluginHost();
    /** Opens the settings file "<appdata>/<app name>/<app name>.plist". */
    void openSettings();
    /** Says over the window that the settings wait for another program to let go of their file,
        until the file is read. */
    void waitForSettingsFile();
    /** Once a settings file read late has its say: the stars, the panels and the window's place
        follow what it holds now. */
    virtual void followSettingsReadLate();
    /** Opens or closes the preset browser and the effect column as the settings keep them, as
        the program's own slides. */
    void showPanelsAsStored();
    /** The controls the top bar enables and disables together. */
    juce::Array<juce::Component*> topBarControls() const;
    /** The bar along the top of the window; null before the interface is built. */
    juce::Component* getTopBar() const noexcept;
    /** Runs `read`, the document's read of `file`, with opens that do not wait for a lease another
        program holds (but in an automated run, which nobody watches). True when one was met: the
        window then says it waits, and `retry` runs once the file can be opened and the document is
        free (BusyGate), unless a newer choice comes first: each read here is one, and ends the wait
        for an earlier file (as a quit does). */
    bool readWaitsForLease(const juce::File& file, const std::function<void()>& read, std::function<void()> retry);
    /** Saves nothing, for `reason`: the alert `alertName` titled `title` says it, or in an automated
        run, which nobody sees, the standard error. */
    void refuseSave(const juce::String& alertName, const juce::String& title, const juce::String& reason);

private:
    /** False, with the alert that says why, while the settings could not be saved for a quit. */
    bool settingsSavedForQuit();
    /** The box that tells what became of "Define Current Settings as Defaults"; while their save
        waits for another process it says so once, and tells the result when it is known. */
    void tellDefaultSettingsSaved();
    /** Renders the stack on the message thread into mLastComposite. When the render throws, the
        last composite stays, every layer is marked to render again, getLastRenderProblem says why
        and "Cannot Draw Preview" tells the user; false then. */
    bool renderStackHere(const SxRect* region, bool regionRequestFlag);
    /** "Cannot Draw Preview" with getLastRenderProblem, unless it is already up. */
    void showRenderFailedAlert();
    /** Closes the settings gate and starts the preview worker on the region. */
    void startPreviewThread(const SxRect& region);
    /** Closes the settings gate for a render of the stack off the message thread, until
        applyHeldSettingChanges. `changeHeld` as SxSettingsGate::Closed's. */
    void closeSettingsGate(std::function<void()> changeHeld);
    /** Opens the settings gate once the render has been joined: the changes held during it reach
        their layers; a preview they ask for only sets mPreviewPending. */
    void applyHeldSettingChanges();
    /** applyRandomEffect's and randomizeEffect's changes, behind the gate. */
    void applyRandomEffectNow();
    void randomizeEffectNow();

    int mHostType = hostNone;
    juce::String mCommandLine;
    bool mAutomation = false;
    juce::String mAutomationImagePath, mAutomationSavePath;
    bool mUseImageLocation = true;
    int mStoredVersion = 0;
    int mCurrentVersion = currentVersionNumber;
    bool mRenderInProgress = false;
    bool mRendersSuppressed = false;
    BusyGate mBusyGate;
    std::unique_ptr<RenderThread> mPreviewThread;
    /** Get Photo's key came during a preview render (keepGetPhotoKeyDuringRender). */
    bool mGetPhotoKeptForRender = false;
    /** After a preview render's end: the kept Get Photo, in a message of its own. */
    void openKeptGetPhotoLater();
    std::unique_ptr<RendererWarmUpThread> mRendererWarmUp;
    std::unique_ptr<FileProblemAlerts> mFileProblemAlerts;
    juce::String mDefaultSettingsProblem;
    /** The defaults' save waits for another process's lock: the box tells the result once known. */
    bool mDefaultSettingsWaiting = false;
    bool mDefaultSettingsWaitTold = false;
    /** Held while a render off the message thread reads the stack's settings (closeSettingsGate). */
    std::unique_ptr<SxSettingsGate::Closed> mSettingsClosed;
    /** Set when a change asked for a preview while one was rendering: another follows it. */
    bool mPreviewPending = false;
    /** The changes held while a render ran are being applied (applyHeldSettingChanges). */
    bool mApplyingHeldChanges = false;
    juce::uint32 mRenderStartTime = 0;
    /** The last preview composite; it belongs to the stack's layers. */
    SxImageRgbaBytes* mLastComposite = nullptr;
    /** A copy of the last drawing shown while the layers it came from are replaced; owned. */
    SxImageRgbaBytes* mHeldDrawing = nullptr;
    juce::File mCurrentImageFile;
    float mResolutionX = 72.0f, mResolutionY = 72.0f;
    juce::NamedValueSet mImageMetadata;
    /** The full-size copy the crop panel works on; owned. */
    SxImageRgbaBytes* mCropImage = nullptr;
    SxRect mCropRect{0.0f, 0.0f, 0.0f, 0.0f};
    int mCropMode = 0;
    /** The open crop panel and the box showing it; the box goes first. */
    std::unique_ptr<CropController> mCropPanel;
    std::unique_ptr<SxCallOutBox> mCropBox;
    /** The host's selection at full size and at the working size; owned. */
    SxImageAlphaByte* mHostMask = nullptr;
    SxImageAlphaByte* mScaledHostMask = nullptr;
    bool mFirstOpenDone = false;
    juce::File mLastWrittenPicture;
    // Why the last open failed, for the automated run that has nobody to show an alert to.
    juce::String mLastOpenProblem;
    juce::String mLastSaveProblem;
    juce::String mLastRenderProblem;
    /** Set while a recorded host action is replayed: effects are added without their controls. */
    bool mReplayingHostAction = false;
    juce::File mHandOverFlagFile, mHandOverImageFile, mHandOverMarkerFile, mHandOverActionFile;
    juce::String mHostProductName, mHandOverProblem;
    int32_t mHostActionLength = 0;
    HostImageHeader mHostRecord;
    std::vector<uint8_t> mHostRequestPixels, mHostRequestMask;
    HostPixelBlock mHostResultBlock;
    struct RandomStates
    {
        juce::int64 shared = 0, system = 0;
    };
    /** Where both random sequences stood when the picture handed back began to render. */
    std::optional<RandomStates> mRandomStatesOfResult;
    SxUndo mUndo;
    // The gatherUndoSnapshots tokens alive, and whether a snapshot was asked for meanwhile.
    int mUndoGatherers = 0;
    bool mUndoGathered = false;
    bool mControlsEnabled = false;
    bool mQuitRequested = false;
    int mLastNotifyValue = 0;
    std::unique_ptr<AppSettings> mSettings;
    /** The scaled picture the stack renders from; null until a picture is opened. Owned. */
    SxImageRgbaBytes* mWorkingImage = nullptr;
    /** The picture as opened, at full size; null until a picture is opened. Owned. */
    SxImageRgbaBytes* mSourceImage = nullptr;
    /** Writes the raw copy of the picture as opened; getRawCopyFile waits for it. */
    mutable SxBackgroundRawFileWriter mRawCopyWriter;
    /** The update checker's start-up thread and the command's thread (each ends after one call). */
    std::unique_ptr<juce::Thread> mInitUpdaterThread, mCheckForUpdatesThread;
    std::unique_ptr<LayerManager> mLayerManager;
    SxTool* mCurrentTool = nullptr;
    /** The tool that was current before space switched to the pan tool. */
    SxTool* mToolBeforeSpace = nullptr;
    bool mShowingSource = false;
    GenericAppDocument* mDocumentView = nullptr;
    /** Held here whether it sits in the top bar or in the tool strip. */
    std::unique_ptr<SxPanTool> mPanTool;
    SxEffectList mEffectList;
    std::unique_ptr<SxMainLookAndFeel> mLookAndFeel;
    std::unique_ptr<juce::TooltipWindow> mTooltipWindow;
    juce::Array<juce::Component*> mModalChildren;
    bool mModalOverlayFlag = true;
    bool mInterfaceLocked = false;
    int mInterfaceLockMode = 0;
    juce::Component::SafePointer<juce::Component> mAboutBox;
    /** The "Quit or Apply?" question while it is open; it owns itself, or the component's children
        take it along. */
    juce::Component::SafePointer<juce::Component> mPluginQuitAlert;
    /** The alert that the settings could not be saved as the program quits, while it shows. */
    juce::Component::SafePointer<juce::Component> mSettingsNotSavedAlert;
    /** That alert was closed: the next quit request goes on without saving again. */
    bool mSettingsNotSavedTold = false;
    juce::Array<SxKitTool*> mAppTools;
    EaseComponentAnimatorLinkedBottomToTopComponent mAnimator;
    std::unique_ptr<PreferencesPage> mPreferencesPage;

    /** What the preset browser asks of this component; it outlives the browser. */
    std::unique_ptr<PresetHost> mPresetHost;
    /** The file the window waits for; its notice lies over the document view. */
    LeaseWait mLeaseWait{
        *this, [this] { return mDocumentView != nullptr ? mDocumentView->getBoundsInParent() : getLocalBounds(); },
        &mBusyGate};
    /** The settings file's, below the other's notice. */
    LeaseWait mSettingsLeaseWait{*this, [this] {
                                     return (mDocumentView != nullptr ? mDocumentView->getBoundsInParent()
                                                                      : getLocalBounds())
                                         .withTrimmedTop(44);
                                 }};
    /** The document view and the interface built around it; the members below point into it. */
    SxOwnedParts mInterfaceParts;
    // The interface (children of this component or of its panels).
    SxColorComponent* mTopBar = nullptr;
    juce::ImageComponent* mTopBarShadow = nullptr;
    juce::Component* mSavePhotoButton = nullptr;
    SxCheckbox* mRenderingModeCheckbox = nullptr;
    SxRoundRectangleButton* mRenderButton = nullptr;
    std::unique_ptr<SxActivityContainer> mActivityIndicator;
    PresetManager* mPresetPanel = nullptr;
    /** The preset writer stops it from its worker thread, so the pointer is swapped under a lock. */
    std::unique_ptr<RenderPresetImagePreviewsThread> mPresetPreviewThread;
    std::mutex mPresetPreviewThreadLock;
    juce::File mChosenPresetFile;
    /** A preset was chosen while a preview rendered: it loads once that render has stopped. */
    bool mPresetLoadPending = false;
    juce::Component::SafePointer<SxNamingDialog> mCurrentPresetDialog;
    /** Between "Replace Preset?" answered Cancel and the name box back: one naming holds the
        document from its first box to its last answer. */
    std::shared_ptr<void> mPresetNamingHold;

    /** Opens a naming dialog and makes it the one listened to. */
    SxNamingDialog* openPresetDialog(const juce::String& id, const juce::String& title);
    /** Writes the preset behind the activity window; true when it was written. One that was not
        also drops a quit that waited for it: the user reads why first. */
    bool savePresetBehindActivityWindow(const juce::String& name, int kind);
    /** Shows one of the preset alerts over the window. */
    void showPresetAlert(const juce::String& identifier, const juce::String& title, const juce::String& message);
    SxColorComponent* mEffectControlColumn = nullptr;
    SxColorComponent* mColumnTitleBar = nullptr;
    juce::Component* mLayerContainer = nullptr;
    std::unique_ptr<LayerController> mLayerPanel;
    bool mSkipNextRenderIndicator = false;
    SxComponent* mEffectControlPanel = nullptr;
    SxColorComponent* mEffectTabTitleBar = nullptr;
    SxTabSegmentController* mTabSegmentController = nullptr;
    SxLabel* mAdjustLabel = nullptr;
    juce::ImageButton* mRandomizeEffectButton = nullptr;
    SxMainTabController* mMainTabController = nullptr;
    juce::StretchableLayoutManager mSplitterLayout;
    GenericAppComponentStretchableLayoutResizerBar* mSplitterBar = nullptr;
    juce::ImageButton* mArrowRightButton = nullptr;
    juce::ImageButton* mLeftArrowButton = nullptr;
    SxColorComponent* mSubToolBar = nullptr;
    juce::Component* mSubToolInside = nullptr;
    /** Its parent is a plain component, which does not delete its children. */
    std::unique_ptr<SxToolTabController> mToolTabController;
    std::unique_ptr<juce::Component> mCurrentPopover;
    // The online services: zero-sized children, and the panels they open over the window.
    std::unique_ptr<services::SxAdvertisementClass> mNotificationPopup;
    std::unique_ptr<services::SxNewsController> mNewsController;
    std::unique_ptr<services::SxInfoWizardController> mTipsPanel;
    std::unique_ptr<services::SxEmailSignupDialog> mEmailSignupDialog;

    /** Host types whose preview is masked by the host's selection (they hand over pixels). */
    bool masksPreviewForHost() const;
    /** Composites the working image over `composite` through the scaled host mask inside `region`. */
    void maskCompositeForHost(SxImageRgbaBytes& composite, const SxRect& region);
    /** The region clipped to the working image; unset or all-zero becomes the whole picture. */
    SxRect clipToWorkingImage(const SxRect* region) const;
    /** Releases the source, working and crop images. */
    void releaseDocumentImages();
    /** Ends the preview, takes the layers and the shown picture away and makes `source` (one
        reference, taken over) the new source image; the document set-up follows. */
    void replaceSourceImage(SxImageRgbaBytes* source);
    /** Ends the preview, deletes every layer (the image layer too) and shows no picture. */
    void removeAllLayersAndPicture();
    /** A new working image: the source fitted into the thumbnail limit; the view and the last
        composite let go of the old one. */
    void rebuildWorkingImage();
    /** Appends the image layer holding the working image; every effect prototype reports here. */
    StaticImageLayer* appendWorkingImageLayer();
    /** Makes the notification pop-up and the news controller (zero-sized children) and runs the
        news check. */
    void createOnlineServices();
    /** Stops their threads and deletes them and the panels they opened. */
    void destroyOnlineServices();
    void stepUndo(bool forward);
    /** Gives the view a copy of the drawing it shows, kept until another picture is shown, so that
        replacing the layers that own the drawing leaves it on the screen. */
    void holdShownDrawing();
    void releaseHeldDrawing();
    /** Makes the process's command manager with this component's commands and keys. */
    void createCommandManager();
    /** Deletes it when this component made it. */
    void destroyCommandManager();

private:
    void addChild(juce::Component* child, const juce::String& expression);
    JUCE_DECLARE_NON_COPYABLE(GenericAppComponent)
};
