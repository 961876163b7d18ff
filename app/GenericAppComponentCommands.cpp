// What the main window's buttons do, the automated run, the random effect and the default layers.
#include "app/AppSettingsFile.h"
#include "app/FileProblemAlerts.h"
#include "app/GenericAppComponent.h"
#include "app/QuitApplication.h"
#include "foundation/FileProblems.h"

#include "app/StartupLayerSettings.h"
#include "canvas/CropController.h"
#include "canvas/GenericAppDocument.h"
#include "foundation/Preferences.h"
#include "foundation/SettingsSetByUser.h"
#include "foundation/SxImageRgbaBytes.h"
#include "layers/Layer.h"
#include "services/online/SxNews.h"
#include "widgets/SxButtons.h"
#include "widgets/SxMenuButtons.h"
#include "widgets/SxSettingsGate.h"

#include <cstdio>

void GenericAppComponent::buttonClicked(juce::Button* button)
{
    // The compare button reports its press and release itself.
    if (button->getName() == "originalButton")
        return;
    controlChanged(button);
}

void GenericAppComponent::controlChanged(juce::Component* control)
{
    if (control == nullptr)
        return;
    if (mCropBox != nullptr && control == mCropBox.get())
    {
        // Escape or a click outside closed the box.
        closeCropPanel();
        return;
    }
    if (mCropPanel != nullptr && control == mCropPanel->getApplyButton())
    {
        // Escape renames the Apply button before it reports.
        if (control->getName() == "cropCancel")
            closeCropPanel();
        else
            applyCrop();
        return;
    }
    const auto name = control->getName();
    if (name == "cropButton")
        openCropPanel(*control);
    else if (name == "getPhotoButton")
        getPhoto();
    else if (name == "arrowRightButton")
        hideControlColumn();
    else if (name == "leftArrowButton")
        showControlColumn();
    else if (name == "savePhotoButton")
        saveImage();
    else if (name == "renderingModeCheckbox")
        toggleManualRedraw();
    else if (name == "renderButton")
        previewRenderFinished();
    else if (name == "originalButton")
    {
        if (mSourceImage != nullptr && (mSourceImage->width != 0 || mSourceImage->height != 0))
        {
            auto* button = dynamic_cast<juce::Button*>(control);
            showSourceImage(button != nullptr && button->isDown());
        }
    }
    else if (name == "savePreferenceDoneButton" || name == "cancelPreferenceButton")
        closePreferences();
    else if (name == "randomizeButton")
        applyRandomEffect();
    else if (name == "randomizeEffectButton")
    {
        // The preset panel's button handling randomises the selected layer.
        if (auto* button = dynamic_cast<juce::Button*>(control); button != nullptr && mPresetPanel != nullptr)
            mPresetPanel->buttonClicked(button);
    }
    else if (name == "zoomInButton" || name == "zoomOutButton")
    {
        // Whichever view there is at the click: one made or replaced after the buttons too.
        if (auto* button = dynamic_cast<juce::Button*>(control); button != nullptr && mDocumentView != nullptr)
            mDocumentView->buttonClicked(button);
    }
    else if (name == "undoButton")
        undo();
    else if (name == "redoButton")
        redo();
    else if (name == "newsButton")
    {
        if (auto* news = getNewsController())
            news->controlChanged(control);
    }
    else if (name == "productsButton")
        openProductsPage();
    else if (name == "infoButton")
    {
        if (hasTipsPage())
            showTipsPage();
        else
            openProductInfoPage();
    }
    else if (isHostType(hostAnyEditor) && name == "pluginQuitAlertApplyButton")
        saveImage();
    else if (isHostType(hostAnyEditor) && name == "pluginQuitAlertQuitButton")
        quitApplication();
    else if (name == settingsNotSavedAlertName)
    {
        // The user read that the settings are not saved: the quit goes on.
        mSettingsNotSavedAlert = nullptr;
        mSettingsNotSavedTold = true;
        if (auto* app = juce::JUCEApplication::getInstance())
            app->systemRequestedQuit();
    }
}

void GenericAppComponent::toggleManualRedraw()
{
    auto* settings = getSettings();
    const bool manual = !preferences::manualRedraw.read(settings);
    if (settings != nullptr)
    {
        preferences::manualRedraw.write(*settings, manual);
        markSetByUser(*settings, preferences::manualRedraw.key);
    }
    if (mRenderButton != nullptr)
        mRenderButton->setVisible(manual);
    if (!manual)
        previewRenderFinished();
}

// ---- the automated run, the random effect and the default layers ----------------------------------

void GenericAppComponent::runAutomation()
{
    mRendersSuppressed = true;
    // Nobody sees the window of an automated run: its failures are told on the standard error.
    if (!openImage(juce::File(mAutomationImagePath), false))
        std::fprintf(stderr, "Tamsor: %s\n", mLastOpenProblem.toRawUTF8());
    saveImage();
    if (mLastWrittenPicture.existsAsFile() || mWorkingImage == nullptr)
        return;
    // One line for the failure: why the drawing was not made, or where it could not go and why.
    if (mLastRenderProblem.isNotEmpty() || mLastSaveProblem.isNotEmpty())
        std::fprintf(stderr, "Tamsor: %s\n", mLastSaveProblem.toRawUTF8());
    else
        std::fprintf(stderr, "Tamsor: the drawing could not be written to \"%s\".\n", mAutomationSavePath.toRawUTF8());
}

int GenericAppComponent::chooseRandomEffectIndex()
{
    auto* category = mEffectList.current();
    const int count = category != nullptr ? category->effects.size() : 0;
    if (count <= 0)
        return 0;
    juce::Random random;
    return random.nextInt(count);
}

void GenericAppComponent::applyRandomEffect()
{
    // A new layer and new settings for every layer: while a render reads the stack they wait for
    // its end at the settings gate, as a control's change does, in the order they came.
    SxSettingsGate::holdFrom(*this, [this] { applyRandomEffectNow(); });
}

void GenericAppComponent::applyRandomEffectNow()
{
    selectEffect(chooseRandomEffectIndex(), false);
    if (mLayerManager != nullptr)
    {
        mLayerManager->randomizeAllLayers();
        mLayerManager->markAllDirty();
    }
    invalidatePreview();
    recordUndoSnapshot();
    startTimer(presetPreviewTimer, 2000);
}

void GenericAppComponent::randomizeEffect()
{
    // New settings while a render reads the layer wait for its end, as applyRandomEffect's do.
    SxSettingsGate::holdFrom(*this, [this] { randomizeEffectNow(); });
}

void GenericAppComponent::randomizeEffectNow()
{
    if (mLayerManager != nullptr)
    {
        Layer* layer = nullptr;
        if (!isLayerBased())
            layer = mLayerManager->firstEffectLayer();
        else if (const auto selected = mLayerManager->getSelectedLayers(); selected.size() == 1 &&
                                                                           selected[0]->parentLayer == nullptr &&
                                                                           selected[0] != mLayerManager->getLayer(0))
            layer = selected[0];
        if (layer != nullptr)
        {
            layer->randomizeDefaults();
            mLayerManager->invalidateFrom(layer, true);
        }
    }
    recordUndoSnapshot();
}

void GenericAppComponent::saveStartupLayerSettings()
{
    stopPresetPreviewRendering();
    if (mLayerManager == nullptr || getSettings() == nullptr)
        return;
    SxPropertySet set;
    if (isLayerBased())
        mLayerManager->saveLayerStack(set, LayerPersistOptions{});
    else if (auto* first = mLayerManager->firstEffectLayer())
        first->saveToPropertySet(set, LayerPersistOptions{});
    if (const auto text = startupLayerSettingsText(set); text.isNotEmpty())
    {
        getSettings()->setValue("startupLayerSettings", text);
        markSetByUser(*getSettings(), "startupLayerSettings");
    }
    // The box below tells a failed save in its place, with the words the save gave when it told
    // them now (it tells a file's failure once until a save succeeds). A save that waits for
    // another process is no failure: it is saved once that process lets go, and the box says
    // "saved" only then.
    FileProblemCapture capture;
    mDefaultSettingsWaitTold = false;
    mDefaultSettingsWaiting = false;
    if (saveSettingsIfNeeded(getSettings()))
    {
        mDefaultSettingsProblem.clear();
        mDefaultSettingsWaiting = mSettings->waitsForAnotherProcess();
        // What the save told besides (a file with a typo it kept aside) goes to the window.
        capture.handOn();
    }
    else
        mDefaultSettingsProblem = FileProblemAlerts::describe(
            capture.texts.isEmpty()
                ? juce::StringArray("the settings file \"" +
                                    appSettingsOptions(getAppName()).getDefaultFile().getFullPathName() +
                                    "\" could not be saved, as told before")
                : capture.texts);
    startTimer(defaultSettingsSavedTimer, 200);
}
