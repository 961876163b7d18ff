#pragma once
// The one application controller: a component that fills the main window and owns the settings
// file, the document's state and the interface built inside it. Product differences are its
// virtual operations, overridden by GenericAppComponentLayers and the product's TamsorAppComponent.
// Everything here runs on the message thread; getInstance may be read from any thread once set.
#include "app/HostDetection.h"
#include "app/SxShellLookAndFeels.h"
#include "foundation/SxPropertySet.h"
#include "foundation/SxRect.h"
#include "layers/LayerCallbacks.h"
#include "layers/LayerManager.h"
#include "widgets/EaseComponentAnimator.h"
#include "widgets/SxAppHost.h"
#include "widgets/SxCallbacks.h"
#include "widgets/SxComponent.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class GenericAppDocument;
class SxActivityContainer;
class SxCheckbox;
class Layer;
class SxPanTool;
class SxTool;
#include "widgets/SxColorComponents.h"
class SxLabel;
class SxMainTabController;
class SxRoundRectangleButton;
class SxTabSegmentController;
class SxToolTabController;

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
                            public SxAppHost
{
public:
    /** Timer ids of the one-shot steps this component sequences. */
    enum TimerId
    {
        hideControlColumnTimer = 100,
        showControlColumnTimer = 101,
        dismissPopoverTimer = 601,
        dismissSecondPopoverTimer = 701,
        completeStartUpTimer = 1000,
        fitPictureTimer = 8200,
        presetPreviewTimer = 3005,
        focusDocumentTimer = 9000,
    };

    /** Exit code of a start by an image editor whose exchange files are missing. */
    static constexpr int exitCodeExchangeMissing = 174;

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
    /** Stops the preset thumbnail thread. */
    virtual void shutDown();
    /** True when the application may quit now; refuses while an image-editor host is attached. */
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
    virtual juce::String getDataFolderName() const { return getAppName(); }
    virtual bool supportsPluginHosts() const { return false; }
    virtual void registerEffects() {}
    virtual bool isLayerBased() const { return false; }
    virtual bool supportsDefaultSettings() const { return true; }
    virtual bool supportsProjects() const { return false; }
    virtual bool supportsNewProject() const { return false; }
    virtual void setUpPresetFolders(bool copyAgain) {}
    virtual bool usesPresetCategories() const { return true; }
    virtual juce::String getAppName() const { return "GenericApp"; }
    virtual juce::String getMakerName() const { return "Halvane"; }
    virtual juce::String getBundleId() const { return {}; }
    virtual bool hasSaveMenu() const { return true; }
    virtual juce::String getProjectExtension() const { return "hhp"; }
    virtual bool consumeFirstRenderFlag() { return true; }
    virtual bool rendersPresetPreviews() const { return false; }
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
    virtual void openProductInfoPage() {}
    virtual void appResumed() {}

    /** Empties the application's data folder "<appdata>/<app name>" (hidden entries stay). */
    virtual void clearApplicationData();

    // ---- files ----------------------------------------------------------------------------------
    /** A file parsed as XML into a property-set dictionary; an empty set when it does not parse. */
    virtual SxPropertySet readPropertySetFile(const juce::File& file);
    /** The lines of a text file that is not XML; empty for an XML file, an empty one or one that is not
        UTF-8 text. */
    virtual juce::StringArray readTextFileLines(const juce::File& file);

    // ---- documents: opening pictures and projects comes with the image and project files -------
    /** Opens a picture; `fitLater` fits the view to it 1500 ms later. Nothing here yet. */
    virtual void openImage(const juce::File& file, bool fitLater) {}
    /** Reads a project file. Nothing here yet. */
    virtual void openProject(const juce::File& file) {}
    /** Files handed over by the system: nothing to do in this program. */
    virtual void openFiles(const juce::StringArray& paths) {}

    /** The "-r" run: open the automation image, render, save. It comes with the automated run;
        nothing here yet. */
    virtual void runAutomation() {}

    /** The image exchange file the filter plug-in writes (".HalvImg.dat" in the root of the local
        application-data folder). */
    static juce::File getHandOverImageFile();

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

    // ---- effect list ----------------------------------------------------------------------------
    /** Appends `layer` (a prototype) to the current category, making the first category (named
        after the application, with the "icon_png" icon at 128 x 128) on first use. */
    void addEffectToList(Layer* layer);
    /** Appends a category and makes it the current one. */
    void addEffectCategory(const juce::String& name, const juce::Image& icon);
    SxEffectList& getEffectList() { return mEffectList; }

    // ---- interface ------------------------------------------------------------------------------
    /** Shows the tooltip window when "showToolTips" (default true) is on; returns the setting. */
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
    /** Lays the right column's layer list, splitter bar and effect controls out top to bottom;
        `storeSizes` records the splitter proportions in the settings. */
    void layoutSplitter(bool storeSizes);
    /** Shows the shared busy box over the document view with `text`, spinning or finished; with
        `show` false it is only made. */
    virtual void showActivityIndicator(const juce::String& text, bool spinning, bool show);
    /** Removes and deletes the busy box. */
    virtual void hideActivityIndicator();
    SxActivityContainer* getActivityIndicator() const { return mActivityIndicator.get(); }

    /** Slides the effect control column out to the right (the "arrowRightButton"). */
    void hideControlColumn();
    /** Slides it back in (the "leftArrowButton"). */
    void showControlColumn();
    /** The first direct or nested child whose component ID is `id`, or null. */
    juce::Component* findChildById(const juce::String& id) const;
    bool isModalOverlayShown() const { return mModalChildren.size() > 0; }

    // ---- framework ------------------------------------------------------------------------------
    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseUp(const juce::MouseEvent&) override {}
    /** Keys go to the selected layer, then to the active tool; space is always taken. */
    bool keyPressed(const juce::KeyPress& key) override;
    /** Tab brings the panels in or out; holding space pans with the pan tool whatever tool is
        current; other key states go to the selected layer, then to the active tool. */
    bool keyStateChanged(bool isKeyDown) override;
    void timerCallback(int timerId) override;
    void buttonClicked(juce::Button* button) override;
    void componentMovedOrResized(juce::Component& component, bool wasMoved, bool wasResized) override;

    // ---- LayerManagerCallback and LayerCallback --------------------------------------------------
    /** The stack changed: the preview render that follows comes with the preview rendering. */
    void layerStackChanged(bool renderNow, const SxRect* region) override {}
    SxImageRgbaBytes* getSourceImage() override { return mSourceImage; }
    /** The undo store comes with undo and redo; until then nothing is recorded. */
    void recordUndoSnapshot() override {}
    /** Makes `tool` the current canvas tool unless it already is or the selected layer refuses:
        the old tool is switched off, the new one becomes the view's active tool; none gives the
        view the normal cursor. */
    void activateTool(SxKitTool* tool) override;
    SxKitTool* getCurrentTool() override;
    void forgetCurrentTool() override;
    bool hasCanvasTools() override { return true; }
    SxKitTool* getPanTool() override;
    /** The zoomable view of the picture; created by startUp. */
    GenericAppDocument* getDocumentView() { return mDocumentView; }
    /** Shows the working image itself (on) or the stack's composite (off). */
    virtual void showSourceImage(bool on);
    bool isShowingSourceImage() const { return mShowingSource; }
    /** The most effect layers a stack holds: 10. */
    int getMaxLayerCount() override { return 10; }
    SxRect getThumbnailSizeLimit() override { return SxRect(0.0f, 0.0f, 1350.0f, 1350.0f); }
    /** The layer stack; created by startUp with this component as its listener. */
    LayerManager* getLayerManager() { return mLayerManager.get(); }

    // ---- SxAppHost ------------------------------------------------------------------------------
    juce::Component& getAppComponent() override { return *this; }
    void showModalChild(juce::Component& child, int flag) override;
    void removeModalChild(juce::Component* child) override;
    bool isQuitRequested() const override { return mQuitRequested; }
    juce::Component* getMainWindow() override { return getTopLevelComponent(); }
    juce::Component* getEffectControlComponent() override { return mEffectControlColumn; }
    juce::ApplicationProperties& getAppProperties() override { return *mSettings; }
    void setUseImageLocation(bool useImageLocation) override { mUseImageLocation = useImageLocation; }
    void setShowTooltips() override { setShowTooltipsFromSettings(); }
    void hideTooltips() override { removeTooltipWindow(); }
    void rebuildDefaultPresets() override { setUpPresetFolders(true); }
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
    /** The controls the top bar enables and disables together. */
    juce::Array<juce::Component*> topBarControls() const;
    /** The bar along the top of the window; null before the interface is built. */
    juce::Component* getTopBar() const noexcept;

private:
    int mHostType = hostNone;
    juce::String mCommandLine;
    bool mAutomation = false;
    juce::String mAutomationImagePath, mAutomationSavePath;
    bool mUseImageLocation = true;
    int mStoredVersion = 0;
    int mCurrentVersion = currentVersionNumber;
    bool mRenderInProgress = false;
    bool mControlsEnabled = false;
    bool mQuitRequested = false;
    int mLastNotifyValue = 0;
    std::unique_ptr<juce::ApplicationProperties> mSettings;
    /** The scaled picture the stack renders from; null until a picture is opened. Not owned here. */
    class SxImageRgbaBytes* mWorkingImage = nullptr;
    /** The picture as opened, at full size; null until a picture is opened. */
    SxImageRgbaBytes* mSourceImage = nullptr;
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
    juce::Array<SxKitTool*> mAppTools;
    EaseComponentAnimatorLinkedBottomToTopComponent mAnimator;

    // The interface (children of this component or of its panels; deleted with them).
    SxColorComponent* mTopBar = nullptr;
    juce::ImageComponent* mTopBarShadow = nullptr;
    juce::Component* mSavePhotoButton = nullptr;
    SxCheckbox* mRenderingModeCheckbox = nullptr;
    SxRoundRectangleButton* mRenderButton = nullptr;
    std::unique_ptr<SxActivityContainer> mActivityIndicator;
    juce::Component* mPresetPanel = nullptr;
    SxColorComponent* mEffectControlColumn = nullptr;
    SxColorComponent* mColumnTitleBar = nullptr;
    juce::Component* mLayerContainer = nullptr;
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

    void addChild(juce::Component* child, const juce::String& expression);
    JUCE_DECLARE_NON_COPYABLE(GenericAppComponent)
};
