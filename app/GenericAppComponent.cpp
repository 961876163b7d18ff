#include "app/GenericAppComponent.h"

#include "app/AppSettingsFile.h"
#include "app/FileProblemAlerts.h"
#include "app/GenericApplication.h"
#include "app/PreferencesPage.h"
#include "app/QuitApplication.h"
#include "app/RenderThreads.h"
#include "app/UpdaterThreads.h"
#include "app/layerpanel/LayerController.h"
#include "app/presets/ComponentPresetHost.h"
#include "app/presets/PresetFile.h"
#include "canvas/CropController.h"
#include "canvas/GenericAppDocument.h"
#include "canvas/SxTool.h"
#include "foundation/FileProblems.h"
#include "foundation/Preferences.h"
#include "foundation/SettingsSetByUser.h"
#include "foundation/SxCatalogues.h"
#include "foundation/SxTextFileLines.h"
#include "foundation/SxUtilities.h"
#include "foundation/SxXmlReader.h"
#include "gpu/GfxProcessSettings.h"
#include "layers/Layer.h"
#include "platform/ExchangeLocations.h"
#include "platform/ProcessInfo.h"
#include "platform/ShellFolders.h"
#include "services/online/SxAdvertisement.h"
#include "services/online/SxEmailSignup.h"
#include "services/online/SxInfoWizard.h"
#include "services/online/SxNews.h"
#include "services/updater/Updater.h"
#include "widgets/SxAlerts.h"
#include "widgets/SxCallOutBox.h"
#include "widgets/SxColorComponents.h"
#include "widgets/SxInterfaceArt.h"
#include "widgets/SxMenuButtons.h"
#include "widgets/SxToolTabController.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace
{
std::atomic<GenericAppComponent*> instance{nullptr};
}

GenericAppComponent::GenericAppComponent()
{
    instance = this;
    SxAppHost::setInstance(this);
    // The foundation keeps its files (raw copies, swap files, the blob store) under our names.
    SxAppDelegate::setInstance(this);
    mLookAndFeel = std::make_unique<SxMainLookAndFeel>();
    setLookAndFeel(mLookAndFeel.get());
    addMouseListener(this, true);
    createCommandManager();
    mPresetHost = makeComponentPresetHost(*this);
    mPreferencesPage = std::make_unique<PreferencesPage>(*this, *this, mAnimator);
}

GenericAppComponent::~GenericAppComponent()
{
    mRendererWarmUp.reset(); // its layers call back into this component
    // The update checker's threads and dialogs end first: its shut-down request may be on its way.
    for (auto* thread : {mInitUpdaterThread.get(), mCheckForUpdatesThread.get()})
        if (thread != nullptr)
            thread->stopThread(-1);
    updater::updaterCleanup();
    // The feed threads report to this component: they are joined before it goes.
    destroyOnlineServices();
    // A render thread uses the stack and the images: it ends before any of them goes.
    stopPresetPreviewRendering();
    stopPreviewRenderThread();
    // The crop box shows the panel: it goes first, before the children are deleted.
    if (mCropBox != nullptr)
    {
        mCropBox->setOwner(nullptr);
        removeModalChild(mCropBox.get());
    }
    mCropBox.reset();
    mCropPanel.reset();
    mAnimator.cancelAllAnimations(false);
    stopTimer(completeStartUpTimer);
    for (int id : {hideControlColumnTimer, showControlColumnTimer, dismissSecondPopoverTimer, presetPreviewTimer,
                   focusDocumentTimer, loadPresetTimer, switchEffectTimer, defaultSettingsSavedTimer,
                   rebuildPresetsTimer, reopenPresetDialogTimer, reopenLayerPresetDialogTimer})
        stopTimer(id);
    removeMouseListener(this);
    if (mEffectControlColumn != nullptr)
        mEffectControlColumn->removeComponentListener(this);
    mTooltipWindow.reset();
    mFileProblemAlerts.reset();
    // Layers take their controls out of the panels, so the stack goes while the panels exist.
    if (mDocumentView != nullptr)
        mDocumentView->activeTool = nullptr;
    mCurrentTool = mToolBeforeSpace = nullptr;
    if (mDocumentView != nullptr)
        mDocumentView->setDisplayImage(nullptr);
    releaseHeldDrawing();
    // The tool strip borrows the layers' tool buttons: it goes before the layers delete them. It sits
    // in a plain component, which does not delete its children.
    mToolTabController.reset();
    // The panel's rows show the layers: they go first.
    mLayerPanel.reset();
    mLayerManager.reset();
    mLastComposite = nullptr;
    releaseDocumentImages();
    if (mHostMask != nullptr)
        mHostMask->release();
    mHostMask = nullptr;
    // The children (panels and controls) go before the look they are drawn with.
    hideActivityIndicator();
    // The pan tool outlives the view it points to when the strip only borrowed it.
    if (mPanTool != nullptr)
        mPanTool->document = nullptr;
    // Expressions stop following their siblings first, or each deletion would re-place the rest
    // against names that are gone.
    juce::Array<juce::Component*> descendants;
    sx::getAllDescendants(*this, descendants);
    for (auto* component : descendants)
        sx::setPositioner(*component, nullptr);
    if (mPanTool != nullptr)
        removeChildComponent(mPanTool.get());
    mInterfaceParts.clear();
    // The waits own their notices, which are children of this component: they go first.
    mLeaseWait.cancel();
    mSettingsLeaseWait.cancel();
    // What is left (alerts that own themselves) goes with this component.
    deleteAllChildren();
    destroyCommandManager();
    mPanTool.reset();
    setLookAndFeel(nullptr);
    if (SxAppHost::getInstance() == this)
        SxAppHost::setInstance(nullptr);
    if (SxAppDelegate::getInstance() == this)
        SxAppDelegate::setInstance(nullptr);
    GenericAppComponent* self = this;
    instance.compare_exchange_strong(self, nullptr);
}

GenericAppComponent* GenericAppComponent::getInstance()
{
    return instance.load();
}

void GenericAppComponent::startUp()
{
    if (supportsPluginHosts())
        detectPluginHost();

    openSettings();
    loadColorHistory();
    auto* settings = getSettings();
    mUseImageLocation = preferences::useImageLocation.read(settings);
    mStoredVersion = settings->getIntValue("lastVersionNumber", 0);
    mCurrentVersion = currentVersionNumber;
    settings->setValue("lastVersionNumber", mCurrentVersion);

    mLayerManager = std::make_unique<LayerManager>();
    mLayerManager->listener = this;
    mLayerManager->controls = LayerManager::Controls::gated; // the panels write the settings it renders
    registerEffects();

    mDocumentView = mInterfaceParts.make<GenericAppDocument>();
    sx::addAndMakeVisible(*this, mDocumentView);
    sx::setBounds(*mDocumentView, "30, 34, left+parent.width - 300, top+parent.height - 150");

    if (getDataClearVersion() != -1 && mStoredVersion < getDataClearVersion())
        clearApplicationData();

    if (isLayerBased())
    {
        const bool copyAgain = getPresetRefreshVersion() != -1 && mStoredVersion < getPresetRefreshVersion() &&
                               mStoredVersion < mCurrentVersion;
        setUpPresetFolders(copyAgain);
    }

    if (exchangesPixelsWithHost())
        // The plug-in's Cancel ends this process with SIGTERM; it tells the two apart by the code.
        platform::exitOnTerminationSignal(platform::exchange::exitCodeCancelledByPlugin);
    setUpHandOverPaths();
    readHandOverHeader();
}

void GenericAppComponent::detectPluginHost()
{
    juce::String hostText;
    if (mCommandLine == pluginCommandLine)
    {
        hostText = mCommandLine;
    }
    else
    {
        const int self = platform::currentProcessId();
        const int parent = platform::parentProcessId();
        std::printf("PID: %i; PPID: %i\n", self, parent);
        std::fflush(stdout);
        hostText = chooseHostText(mCommandLine, platform::processImagePath(parent));
    }
    mHostType = hostTypeFromText(hostText);
}

void GenericAppComponent::openSettings()
{
    mSettings = openAppSettings(appSettingsOptions(getAppName()));
    mSettings->whenReadLate(
        [safe = juce::Component::SafePointer<GenericAppComponent>(this)]
        {
            juce::MessageManager::callAsync(
                [safe]
                {
                    if (safe != nullptr)
                        safe->followSettingsReadLate();
                });
        });
    // Also where no preset browser shows (a drawing run): a save that writes all its values must
    // not take the other processes' stars away.
    presets::saveFavouritesAsList(*mSettings->getUserSettings());
}

void GenericAppComponent::waitForSettingsFile()
{
    // The user's settings are not what the window uses until then.
    mSettingsLeaseWait.waitFor(mSettings->getFile(),
                               [this]
                               {
                                   if (!mSettings->readTheFileOnceLetGo())
                                       waitForSettingsFile();
                               });
}

void GenericAppComponent::followSettingsReadLate()
{
    if (mAutomation)
        return;
    if (auto* list = mPresetPanel != nullptr ? mPresetPanel->getImageList() : nullptr)
        list->followFavouritesSetting();
    showPanelsAsStored();
    if (auto* app = GenericApplication::getInstance())
        if (auto* window = app->getMainWindow(); window != nullptr && window->getAppComponent() == this)
            window->followSavedPlace();
}

bool GenericAppComponent::settingsWaitToBeRead() const
{
    return mSettings != nullptr && mSettings->waitsToReadTheFile();
}

void GenericAppComponent::showPanelsAsStored()
{
    auto* settings = getSettings();
    if (mPresetPanel != nullptr)
    {
        const bool opened = preferences::presetPanelOpened.read(settings), out = mPresetPanel->getY() >= getHeight();
        if (opened && out)
            mPresetPanel->slideIn(false);
        else if (!opened && !out)
            mPresetPanel->slideOut(false);
    }
    if (mEffectControlColumn != nullptr)
    {
        const bool opened = preferences::effectPanelOpened.read(settings),
                   out = mEffectControlColumn->getX() >= getWidth();
        if (opened && out && mLeftArrowButton != nullptr)
            showControlColumn(false);
        else if (!opened && !out)
            hideControlColumn(false);
    }
}

juce::PropertiesFile* GenericAppComponent::getSettings()
{
    return mSettings != nullptr ? mSettings->getUserSettings() : nullptr;
}

bool GenericAppComponent::isHostType(int type) const
{
    return hostTypeMatches(mHostType, type);
}

void GenericAppComponent::setAutomation(const juce::String& imagePath, const juce::String& savePath)
{
    mAutomation = true;
    // A drawing run draws with the user's settings: it waits for a holder of their file.
    mSettingsLeaseWait.cancel();
    if (mSettings != nullptr)
        mSettings->readTheFileOnceLetGo(true);
    mAutomationImagePath = imagePath;
    mAutomationSavePath = savePath;
}

int GenericAppComponent::getMaxRenderDimension() const
{
    return maxTextureSize.load();
}

void GenericAppComponent::initializeComplete()
{
    setWantsKeyboardFocus(true);
    grabKeyboardFocus();
    if (auto* top = getTopLevelComponent())
        top->toFront(true);

    // Over the interface, now built.
    if (!mAutomation && mSettings != nullptr && mSettings->waitsToReadTheFile())
        waitForSettingsFile();
    auto* settings = getSettings();
    // The program's own first state: a settings file read late puts its own in their place.
    showPanelsAsStored();

    if (mAutomation)
    {
        runAutomation();
        // Whoever started the run learns from the exit status whether the picture was written.
        if (auto* app = juce::JUCEApplicationBase::getInstance(); app != nullptr && !mLastWrittenPicture.existsAsFile())
            app->setApplicationReturnValue(automationFailedExitCode);
        quitApplication();
        return;
    }

    // The user's files that could not be read or saved are told in the window from now on, those
    // found at start first; a replay of recorded settings, like an automated run, has nobody to tell.
    if (!(exchangesPixelsWithHost() && mHostActionLength != 0))
        mFileProblemAlerts = std::make_unique<FileProblemAlerts>();

    if (exchangesPixelsWithHost())
    {
        // The header again; the picture itself follows once the window has settled.
        if (!readHostImageFile(mHandOverImageFile, true))
            endForUnusableRequest(mHandOverProblem);
        startTimer(reloadHostImageTimer, 325);
    }

    if (!exchangesPixelsWithHost() && mWorkingImage == nullptr && warmsUpRenderers() && isLayerBased())
    {
        mRendererWarmUp = std::make_unique<RendererWarmUpThread>(getFreshDocumentPrototypes(), this);
        mRendererWarmUp->startThread(juce::Thread::Priority::low);
    }

    // Only once it is known that a person is there: an automated run, like an editor's replay of
    // recorded settings, has nobody to answer the updater's questions, and a question left open
    // kept the run from ending.
    if (!(exchangesPixelsWithHost() && mHostActionLength != 0))
    {
        mInitUpdaterThread = std::make_unique<InitUpdaterThread>();
        mInitUpdaterThread->startThread();
        installUpdaterHooks();
    }

    if (isHostType(hostAnyEditor))
        mLastNotifyValue = settings != nullptr ? settings->getIntValue("lastNotifyValue", 0) : 0;
    if (isHostType(hostNone))
        mLastNotifyValue = settings != nullptr ? settings->getIntValue("lastNotifyValue", 0) : 0;
}

juce::File GenericAppComponent::getHandOverImageFile()
{
    return platform::localAppDataFolder().getChildFile(platform::exchange::imageFileName);
}

void GenericAppComponent::shutDown()
{
    // The renders call back into the component through its virtual functions: they end before
    // its destruction begins, which its own destructor would be too late for.
    mRendererWarmUp.reset();
    stopPresetPreviewRendering();
    stopPreviewRenderThread();
    // A quit wins over a file still waited for. The settings are read, and written, as their store
    // closes, once the window has gone.
    mLeaseWait.cancel();
    mSettingsLeaseWait.cancel();
}

void GenericAppComponent::stopPresetPreviewRendering()
{
    std::unique_ptr<RenderPresetImagePreviewsThread> stopping;
    {
        const std::lock_guard<std::mutex> guard(mPresetPreviewThreadLock);
        stopping = std::move(mPresetPreviewThread);
    }
    if (stopping != nullptr)
        stopping->stopThread(-1);
}

void GenericAppComponent::restartPresetPreviewRendering()
{
    stopPresetPreviewRendering();
    RenderPresetImagePreviewsThread::Job job;
    if (mWorkingImage == nullptr || mPresetPanel == nullptr || mPresetPanel->getImageList() == nullptr)
        return;
    // What the pass reads of the component is copied here, on the message thread.
    const auto* list = mPresetPanel->getImageList();
    job.picture = mWorkingImage->clone();
    job.files = list->getPresetFiles();
    for (const auto& entry : list->getRenderedPreviews())
        job.alreadyRendered.add(entry->file);
    job.layerBased = isLayerBased();
    if (mLayerManager != nullptr)
        if (const Layer* first = mLayerManager->firstEffectLayer())
            job.effectClassName = first->getClassName();
    job.browser = mPresetPanel;
    auto thread = std::make_unique<RenderPresetImagePreviewsThread>(std::move(job));
    thread->startThread();
    const std::lock_guard<std::mutex> guard(mPresetPreviewThreadLock);
    mPresetPreviewThread = std::move(thread);
}

bool GenericAppComponent::quitRequested()
{
    mQuitRequested = true;
    if (!settingsSavedForQuit())
        return false;
    if (!isHostType(hostAnyEditor))
    {
        getRawCopyFile().deleteFile();
        return true;
    }
    // An image-editor host waits for the result: the user chooses between Quit and Apply. Its
    // buttons arrive through controlChanged. One question at a time.
    if (mPluginQuitAlert == nullptr)
        mPluginQuitAlert = new SxPluginAlertComponent("pluginQuitAlert", "Quit or Apply?",
                                                      "Plugin is active, would you like to Quit or Apply?", this);
    return false;
}

bool GenericAppComponent::settingsSavedForQuit()
{
    // One alert at a time; once it is closed, the quit it held goes on.
    if (mSettingsNotSavedAlert != nullptr)
        return false;
    if (std::exchange(mSettingsNotSavedTold, false))
        return true;
    // The store's own last save comes after the window has gone, where a failure reaches only the
    // standard error: saved here, while the user can still be told.
    juce::String problem;
    if (mSettings == nullptr || mSettings->saveBeforeTheEnd(problem) || SxAppHost::getInstance() == nullptr)
        return true;
    mSettingsNotSavedAlert = SxAlertComponent::show(
        settingsNotSavedAlertName, "Settings Not Saved",
        FileProblemAlerts::describe(
            {problem, "the changes made to them since they were last saved are lost as " + getAppName() + " quits"}),
        this);
    return false;
}

SxPropertySet GenericAppComponent::readPropertySetFile(const juce::File& file)
{
    SxPropertySet set;
    if (auto xml = parseXmlFile(file))
        set.restoreFromXml(*xml);
    return set;
}

juce::StringArray GenericAppComponent::readTextFileLines(const juce::File& file)
{
    return readTextLinesFile(file);
}

void GenericAppComponent::addEffectToList(Layer* layer)
{
    if (mEffectList.categories.isEmpty())
    {
        int size = 0;
        const void* data = getNamedResource("icon_png", size);
        juce::Image icon;
        if (data != nullptr)
            icon = juce::ImageFileFormat::loadFrom(data, (size_t)size);
        if (icon.isValid())
            icon = icon.rescaled(128, 128, juce::Graphics::mediumResamplingQuality);
        addEffectCategory(getAppName(), icon);
    }
    if (auto* category = mEffectList.current())
        category->effects.add(layer);
}

void GenericAppComponent::addEffectCategory(const juce::String& name, const juce::Image& icon)
{
    auto* category = mEffectList.categories.add(new SxEffectCategory());
    category->name = name;
    category->icon = icon;
    mEffectList.currentIndex = mEffectList.categories.size() - 1;
}

void GenericAppComponent::rebuildToolStrip(bool includeLayerTools, bool showToolPanel)
{
    if (mToolTabController != nullptr)
        mToolTabController->rebuildTools(includeLayerTools, showToolPanel);
}

void GenericAppComponent::activateTool(SxKitTool* kitTool)
{
    auto* tool = dynamic_cast<SxTool*>(kitTool);
    if (tool == mCurrentTool)
        return;
    if (auto* layer = selectedOrFirstLayer(); layer != nullptr && !layer->acceptsTool(tool))
        return;
    mCurrentTool = tool;
    if (mDocumentView != nullptr)
    {
        mDocumentView->activateTool(tool);
        mDocumentView->repaint();
    }
}

SxKitTool* GenericAppComponent::getCurrentTool()
{
    return mCurrentTool;
}

void GenericAppComponent::forgetCurrentTool()
{
    if (mDocumentView != nullptr && mDocumentView->activeTool == mCurrentTool)
        mDocumentView->activeTool = nullptr;
    if (mToolBeforeSpace == mCurrentTool)
        mToolBeforeSpace = nullptr;
    mCurrentTool = nullptr;
}

SxKitTool* GenericAppComponent::getPanTool()
{
    return mPanTool.get();
}

Layer* GenericAppComponent::selectedOrFirstLayer() const
{
    if (mLayerManager == nullptr)
        return nullptr;
    if (isLayerBased())
        return mLayerManager->getSelectedLayer();
    const auto layers = mLayerManager->getLayers();
    return layers.size() > 1 ? layers[1] : nullptr;
}

void GenericAppComponent::showSourceImage(bool on)
{
    if (mDocumentView == nullptr)
        return;
    if (on)
    {
        mDocumentView->setDisplayImage(mWorkingImage);
        mShowingSource = true;
        return;
    }
    mShowingSource = false;
    if (mLayerManager != nullptr && mWorkingImage != nullptr)
    {
        renderStackHere(nullptr, false); // when it fails, the last drawing comes back
        showResult(mLastComposite);
    }
}

bool GenericAppComponent::keyPressed(const juce::KeyPress& key)
{
    if (mDocumentView == nullptr || mDocumentView->getDocumentImage() == nullptr)
        return false;
    if (auto* modal = juce::Component::getCurrentlyModalComponent();
        modal != nullptr && !modal->isParentOf(mDocumentView))
        return false;
    if (key.getKeyCode() == juce::KeyPress::spaceKey)
        return true; // panning happens on the key state
    auto* layer = selectedOrFirstLayer();
    if (layer == nullptr)
        return false;
    if (layer->keyPressed(key))
        return true;
    if (mCurrentTool != nullptr && mCurrentTool->isActive() && !mRenderInProgress)
        return mCurrentTool->canvasKeyPressed(key);
    return false;
}

bool GenericAppComponent::keyStateChanged(bool isKeyDown)
{
    if (juce::Component::getCurrentlyModalComponent() != nullptr)
        return false;
    // Tab is the "Hide Panels" command's key: handling it here as well would toggle twice.
    if (mDocumentView == nullptr || mDocumentView->getDocumentImage() == nullptr ||
        !(mControlsEnabled || isModalOverlayShown()))
        return false;

    const bool spaceDown = juce::KeyPress::isKeyCurrentlyDown(juce::KeyPress::spaceKey);
    const bool typing = dynamic_cast<juce::TextEditor*>(juce::Component::getCurrentlyFocusedComponent()) != nullptr;
    if (spaceDown && !typing)
    {
        if (mPanTool != nullptr && !mPanTool->isActive())
        {
            mToolBeforeSpace = mCurrentTool;
            activateTool(mPanTool.get());
        }
        return true;
    }
    if (!spaceDown && mToolBeforeSpace != nullptr)
    {
        auto* previous = mToolBeforeSpace;
        mToolBeforeSpace = nullptr;
        activateTool(previous);
        return true;
    }
    auto* layer = selectedOrFirstLayer();
    if (layer == nullptr)
        return false;
    if (layer->keyStateChanged(isKeyDown))
        return true;
    if (mCurrentTool != nullptr && mCurrentTool->isActive() && !mRenderInProgress)
        return mCurrentTool->canvasKeyStateChanged(isKeyDown);
    return false;
}

void GenericAppComponent::showActivityIndicator(const juce::String& text, bool spinning, bool show)
{
    if (mActivityIndicator == nullptr)
        mActivityIndicator = std::make_unique<SxActivityContainer>();
    if (!show)
        return;
    // One made earlier without showing it has no parent yet: it joins the view now.
    if (mActivityIndicator->getParentComponent() == nullptr && mDocumentView != nullptr)
        sx::addAndMakeVisible(*mDocumentView, mActivityIndicator.get());
    mActivityIndicator->setCentreRelative(0.5f, 0.5f);
    mActivityIndicator->setTitle(text);
    if (spinning)
    {
        mActivityIndicator->setIndicatorFinished(false);
        mActivityIndicator->startIndicator();
    }
    else
    {
        mActivityIndicator->setIndicatorFinished(true);
    }
}

void GenericAppComponent::hideActivityIndicator()
{
    if (mActivityIndicator == nullptr)
        return;
    if (mModalChildren.contains(mActivityIndicator.get()) || mActivityIndicator->isCurrentlyModal(false))
        removeModalChild(mActivityIndicator.get());
    if (auto* parent = mActivityIndicator->getParentComponent())
        parent->removeChildComponent(mActivityIndicator.get());
    mActivityIndicator.reset(); // it deletes its own parts
}

void GenericAppComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(120, 120, 120));
}

void GenericAppComponent::checkForUpdates()
{
    if (mCheckForUpdatesThread != nullptr)
        mCheckForUpdatesThread->stopThread(-1); // ended long ago: its one call returns at once
    mCheckForUpdatesThread = std::make_unique<CheckForUpdatesThread>(this);
    mCheckForUpdatesThread->startThread();
}

void GenericAppComponent::updaterRequestsShutdown()
{
    if (auto* app = juce::JUCEApplication::getInstance())
        app->systemRequestedQuit();
}

void GenericAppComponent::showModalChild(juce::Component& child, int flag)
{
    mModalOverlayFlag = flag != 0;
    if (!mModalChildren.contains(&child))
        mModalChildren.add(&child);
    child.enterModalState(false, nullptr, false);
    disableTopBarButtons();
}

void GenericAppComponent::removeModalChild(juce::Component* child)
{
    if (child != nullptr)
    {
        mModalChildren.removeAllInstancesOf(child);
        if (child->isCurrentlyModal(false))
            child->exitModalState(1);
    }
    mModalOverlayFlag = mModalChildren.isEmpty();
    if (mModalChildren.isEmpty())
        enableTopBarButtons();
}

void GenericAppComponent::focusDocumentView()
{
    if (mDocumentView != nullptr && mDocumentView->isShowing())
        mDocumentView->grabKeyboardFocus();
}

juce::Component* GenericAppComponent::findChildById(const juce::String& id) const
{
    juce::Array<juce::Component*> all;
    sx::getAllDescendants(*this, all);
    for (auto* component : all)
        if (component->getComponentID() == id)
            return component;
    return nullptr;
}

bool GenericAppComponent::waitsWhileBusy(int timerId)
{
    if (!isBusy())
        return false;
    stopTimer(timerId);
    mBusyGate.runWhenFree([this, timerId] { timerCallback(timerId); });
    return true;
}

void GenericAppComponent::timerCallback(int timerId)
{
    stopTimer(timerId);
    switch (timerId)
    {
    case loadPresetTimer:
    case reloadHostImageTimer:
        if (waitsWhileBusy(timerId))
            return;
        break;
    case reopenPresetDialogTimer:
    case reopenLayerPresetDialogTimer:
        // The naming it goes on with holds the document itself; only work (a save inside a loop
        // of its own) puts the name box off.
        if (mBusyGate.isWorking())
        {
            startTimer(timerId, 100);
            return;
        }
        break;
    default:
        break;
    }
    switch (timerId)
    {
    case hideControlColumnTimer:
        if (mEffectControlColumn != nullptr)
            sx::setBounds(*mEffectControlColumn, "parent.width, topBar.height, left + 256, presetControlComponent.top");
        if (mLeftArrowButton != nullptr)
        {
            mAnimator.fadeIn(mLeftArrowButton, 300);
            mLeftArrowButton->setVisible(true);
            mLeftArrowButton->setEnabled(true);
            mLeftArrowButton->setInterceptsMouseClicks(true, true);
            sx::setBounds(*mLeftArrowButton, "parent.width - 35, 33, left + 41, top + 30");
        }
        break;
    case showControlColumnTimer:
        if (mEffectControlColumn != nullptr)
            sx::setBounds(*mEffectControlColumn,
                          "parent.width - 256, topBar.height, left + 256, presetControlComponent.top");
        if (mArrowRightButton != nullptr)
            mArrowRightButton->setAlpha(1.0f);
        break;
    case dismissSecondPopoverTimer:
        if (mCurrentPopover != nullptr)
        {
            removeModalChild(mCurrentPopover.get());
            mCurrentPopover.reset();
        }
        break;
    case completeStartUpTimer:
        GenericAppComponent::initializeComplete();
        break;
    case presetPreviewTimer:
        if (!rendersPresetPreviews())
            break;
        if (hasWorkingImage() && mControlsEnabled && !mRenderInProgress)
            restartPresetPreviewRendering();
        else
            startTimer(presetPreviewTimer, 100);
        break;
    case loadPresetTimer:
        loadChosenPreset();
        break;
    case rebuildPresetsTimer:
        if (mPresetPanel != nullptr)
            mPresetPanel->build();
        break;
    case reopenPresetDialogTimer:
        showSavePresetDialog();
        break;
    case reopenLayerPresetDialogTimer:
        saveSelectedLayersAsPreset();
        break;
    case focusDocumentTimer:
        focusDocumentView();
        break;
    case reloadHostImageTimer:
        reloadHostImage();
        break;
    case defaultSettingsSavedTimer:
        tellDefaultSettingsSaved();
        break;
    default:
        break;
    }
}

void GenericAppComponent::tellDefaultSettingsSaved()
{
    const juce::String title = "Default Settings";
    if (mDefaultSettingsWaiting)
    {
        if (mSettings != nullptr && mSettings->waitsForAnotherProcess())
        {
            if (!std::exchange(mDefaultSettingsWaitTold, true))
                juce::AlertWindow::showMessageBox(
                    juce::MessageBoxIconType::InfoIcon, title,
                    "Your current layers and effects are not saved as a default setting yet: another program is "
                    "using the settings file. They will be saved once it lets go of it, and you will be told then.");
            startTimer(defaultSettingsSavedTimer, 250);
            return;
        }
        mDefaultSettingsWaiting = false;
        // Its save failed otherwise once the lock was had: the window's notices told why.
        if (getSettings() != nullptr && getSettings()->needsToBeSaved())
            mDefaultSettingsProblem = FileProblemAlerts::describe(
                {"the settings file \"" + mSettings->getFile().getFullPathName() + "\" could not be saved"});
    }
    if (mDefaultSettingsProblem.isEmpty())
        juce::AlertWindow::showMessageBox(juce::MessageBoxIconType::NoIcon, title,
                                          "Your current layers and effects have been saved as a default setting. "
                                          "The next time you open an image these settings will be applied "
                                          "automatically");
    else
        juce::AlertWindow::showMessageBox(juce::MessageBoxIconType::WarningIcon, title,
                                          "Your current layers and effects could not be saved as a default "
                                          "setting, and the next image you open will not use them. " +
                                              mDefaultSettingsProblem);
}

void GenericAppComponent::hideControlColumn(bool byUser)
{
    if (mEffectControlColumn == nullptr || mAnimator.isAnimating(mEffectControlColumn))
        return;
    sx::setPositioner(*mEffectControlColumn, nullptr);
    mAnimator.animateLinkedComponent(mEffectControlColumn,
                                     mEffectControlColumn->getBounds().translated(mEffectControlColumn->getWidth(), 0),
                                     1.0f, 150, false, 0.5, 0.5, 0, mPresetPanel);
    if (mArrowRightButton != nullptr)
    {
        mAnimator.fadeOut(mArrowRightButton, 150);
        sx::setBounds(*mArrowRightButton, "parent.width - 256 - 33, 33, left + 41, top + 30");
        mArrowRightButton->setEnabled(false);
    }
    startTimer(hideControlColumnTimer, 150);
    if (auto* settings = getSettings())
    {
        preferences::effectPanelOpened.forget(*settings);
        if (byUser)
            markSetByUser(*settings, preferences::effectPanelOpened.key);
        saveSettingsIfNeeded(settings);
    }
}

void GenericAppComponent::showControlColumn(bool byUser)
{
    if (mEffectControlColumn == nullptr || mAnimator.isAnimating(mEffectControlColumn))
        return;
    sx::setPositioner(*mEffectControlColumn, nullptr);
    mAnimator.animateLinkedComponent(mEffectControlColumn,
                                     mEffectControlColumn->getBounds().translated(-mEffectControlColumn->getWidth(), 0),
                                     1.0f, 150, false, 0.5, 0.5, 0, mPresetPanel);
    if (mArrowRightButton != nullptr)
    {
        mAnimator.fadeIn(mArrowRightButton, 150);
        sx::setBounds(*mArrowRightButton, "parent.width - 256 - 33, 33, left + 41, top + 30");
    }
    if (auto* settings = getSettings())
    {
        preferences::effectPanelOpened.write(*settings, true);
        if (byUser)
            markSetByUser(*settings, preferences::effectPanelOpened.key);
        saveSettingsIfNeeded(settings);
    }
    startTimer(showControlColumnTimer, 150);
    if (mArrowRightButton != nullptr)
        mArrowRightButton->setEnabled(true);
    if (mLeftArrowButton != nullptr)
    {
        mLeftArrowButton->setAlpha(0.0f);
        mLeftArrowButton->setEnabled(false);
        // Transparent over the layer panel's buttons, it must not take their clicks.
        mLeftArrowButton->setInterceptsMouseClicks(false, false);
        sx::setBounds(*mLeftArrowButton, "parent.width - 35, 33, left + 41, top + 30");
    }
}

void GenericAppComponent::componentMovedOrResized(juce::Component& component, bool, bool wasResized)
{
    if (&component == mEffectControlColumn && wasResized)
        layoutSplitter(false);
}

void GenericAppComponent::resized()
{
    juce::ImageComponent::resized();
    layoutSplitter(true);
}
