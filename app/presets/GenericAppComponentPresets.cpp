// The application component's side of presets: the naming dialogs and the replace question, the
// writer, the load step and what the preset browser reports.
#include "app/GenericAppComponent.h"
#include "app/RenderThreads.h"
#include "app/ThreadedActivityWindow.h"
#include "app/layerpanel/LayerController.h"
#include "app/presets/PresetFile.h"
#include "app/presets/PresetImageListButton.h"
#include "canvas/GenericAppDocument.h"
#include "canvas/SxTool.h"
#include "foundation/FileProblems.h"
#include "foundation/SettingsSetByUser.h"
#include "foundation/SxImageRgbaBytes.h"
#include "layers/Layer.h"
#include "layers/LayerRegistry.h"
#include "widgets/SxAlerts.h"
#include "widgets/SxDialogs.h"

namespace
{
const char* const effectDialogId = "PresetSaveDialog";
const char* const layerDialogId = "PresetLayersSaveDialog";
const char* const notSavedMessage = "The preset could not be saved";
const char* const notReadMessage = "This preset could not be read";

/** True when at least one stored layer ("ClassName" + n, not the sub-layers) is of a registered
    class: a preset of only unknown layers would otherwise empty the stack. */
bool holdsKnownLayer(SxPropertySet& settings)
{
    const auto& pairs = settings.getAllProperties();
    for (int i = 0; i < pairs.size(); ++i)
    {
        if (!pairs.getAllKeys()[i].startsWith("ClassName"))
            continue;
        const auto className = pairs.getAllValues()[i];
        for (auto* prototype : getLayerPrototypes())
            if (layerClassName(*prototype) == className)
                return true;
    }
    return false;
}
} // namespace

//==================================================================================================
// Naming and writing

SxNamingDialog* GenericAppComponent::openPresetDialog(const juce::String& id, const juce::String& title)
{
    auto* dialog = new SxNamingDialog(id, this, title);
    dialog->setComponentID(id);
    mCurrentPresetDialog = dialog;
    // The dialog holds the document now.
    mPresetNamingHold.reset();
    return dialog;
}

void GenericAppComponent::showSavePresetDialog()
{
    openPresetDialog(effectDialogId, "Save Preset");
}

void GenericAppComponent::saveSelectedLayersAsPreset()
{
    openPresetDialog(layerDialogId, "Save selected Layer(s) as Preset");
}

void GenericAppComponent::showPresetAlert(const juce::String& identifier, const juce::String& title,
                                          const juce::String& message)
{
    new SxAlertComponent(identifier, title, message, this);
}

void GenericAppComponent::namingDialogFinished(const juce::String& name, SxNamingDialog* dialog)
{
    if (dialog == nullptr || dialog != mCurrentPresetDialog.getComponent() || name.isEmpty())
        return;
    const int kind = dialog->getComponentID() == layerDialogId ? presets::layerPreset : presets::effectPreset;
    if (!presets::isValidPresetName(name) || mPresetPanel == nullptr)
    {
        showPresetAlert("PresetNotSaved", "Save Preset",
                        presets::isValidPresetName(name) ? juce::String(notSavedMessage)
                                                         : presets::presetNameProblem(name));
        mBusyGate.markNotDone();
        return;
    }

    const auto folder = mPresetPanel->getCurrentPresetFolder();
    auto clash = folder.getChildFile(name + presets::presetExtension(presets::effectPreset));
    if (!clash.exists())
        clash = folder.getChildFile(name + presets::presetExtension(presets::layerPreset));
    if (!clash.exists())
    {
        savePresetBehindActivityWindow(name, kind);
        return;
    }

    if (mDocumentView != nullptr)
        mDocumentView->setMouseCursor(juce::MouseCursor::NormalCursor);
    const juce::String message = "You already have a preset named \"" + name + "\". Would you like to replace it?";
    juce::AlertWindow::showOkCancelBox(
        juce::MessageBoxIconType::NoIcon, "Replace Preset?", message, {}, {}, nullptr,
        juce::ModalCallbackFunction::create(
            // The stack shown now is what a yes saves: a photo handed over meanwhile waits.
            [safe = juce::Component::SafePointer<GenericAppComponent>(this), name, kind,
             hold = holdDocumentWhileAsking()](int result)
            {
                if (safe == nullptr)
                    return;
                if (result != 0)
                {
                    safe->savePresetBehindActivityWindow(name, kind);
                    return;
                }
                // The name box comes back for another name: until it is there the document stays
                // held, and a quit that waited for this name goes no further.
                safe->mPresetNamingHold = hold;
                safe->mBusyGate.markNotDone();
                safe->startTimer(kind == presets::layerPreset ? reopenLayerPresetDialogTimer : reopenPresetDialogTimer,
                                 400);
            }));
    if (mCurrentTool != nullptr)
        mCurrentTool->updateCursor();
}

bool GenericAppComponent::savePresetBehindActivityWindow(const juce::String& name, int kind)
{
    bool written = false;
    // The writer renders the stack on its worker: no preview render may use it at the same time.
    const bool renderStopped = mPreviewThread != nullptr;
    stopPreviewRenderThread();
    if (isLayerBased())
    {
        SavePresetActivityWindow window;
        window.component = this;
        window.presetName = name;
        window.presetKind = kind;
        closeSettingsGate({});
        window.runActivity(5);
        written = window.written;
    }
    else
    {
        written = writePresetFile(name, kind);
    }
    if (!written)
        mBusyGate.markNotDone();
    applyHeldSettingChanges();
    if (renderStopped || std::exchange(mPreviewPending, false))
        invalidatePreview();
    return written;
}

bool GenericAppComponent::writePresetFile(const juce::String& name, int kind)
{
    // Runs on the worker: everything the message thread owns is posted to it.
    juce::Component::SafePointer<GenericAppComponent> safe(this);
    auto onMessageThread = [safe](std::function<void(GenericAppComponent&)> step)
    {
        juce::MessageManager::callAsync(
            [safe, step]
            {
                if (safe != nullptr)
                    step(*safe);
            });
    };

    // The thumbnail renderer reads the preset files: it ends before one is written.
    stopPresetPreviewRendering();
    bool written = false;
    juce::File target;
    juce::String thumbnailProblem;
    juce::String problem =
        presets::isValidPresetName(name) ? juce::String(notSavedMessage) : presets::presetNameProblem(name);
    if (mPresetPanel != nullptr && mLayerManager != nullptr && presets::isValidPresetName(name) &&
        presets::presetExtension(kind).isNotEmpty())
    {
        SxPropertySet settings;
        if (kind == presets::effectPreset)
            mLayerManager->saveLayerStack(settings, LayerPersistOptions{});
        else
            mLayerManager->saveLayerPreset(settings);

        juce::Image thumbnail;
        // A thumbnail that cannot be drawn leaves the preset its plain one; the throw must not
        // end the worker.
        if (mWorkingImage != nullptr)
            thumbnailProblem = catchRenderFailure(
                [&]
                {
                    if (auto* render = mLayerManager->renderStack(nullptr, false, false))
                        thumbnail = presets::makePresetThumbnail(*render);
                });
        if (!thumbnail.isValid())
            thumbnail = presets::makePresetThumbnail(SxImageRgbaBytes());

        const auto folder = mPresetPanel->getCurrentPresetFolder();
        target = folder.getChildFile(name + presets::presetExtension(kind));
        written = presets::savePresetFile(folder, name, kind, settings, thumbnail, &problem);
    }

    onMessageThread(
        [written, target, thumbnailProblem, problem](GenericAppComponent& component)
        {
            if (!written)
            {
                component.showPresetAlert("PresetNotSaved", "Save Preset", problem);
                return;
            }
            if (thumbnailProblem.isNotEmpty())
            {
                // The layer that failed and those above it render again next time.
                if (component.mLayerManager != nullptr)
                    component.mLayerManager->markAllDirty();
                component.showPresetAlert("PresetPictureNotDrawn", "Save Preset",
                                          "The preset was saved without its picture. " + thumbnailProblem);
            }
            component.startTimer(rebuildPresetsTimer, 400);
            if (auto* list = component.mPresetPanel != nullptr ? component.mPresetPanel->getImageList() : nullptr)
                list->forgetRenderedPreview(target);
            component.startTimer(presetPreviewTimer, 2000);
        });
    return written;
}

//==================================================================================================
// Loading

void GenericAppComponent::presetChosen(const juce::File& presetFile)
{
    forgetKeptGetPhotoKey();
    takePresetChoice(presetFile);
}

void GenericAppComponent::takePresetChoice(const juce::File& presetFile)
{
    stopTimer(switchEffectTimer);
    stopTimer(loadPresetTimer);
    // The last click wins, however fast they come: one during a render is loaded once it stopped.
    mChosenPresetFile = presetFile;
    if (mWorkingImage == nullptr || putsPresetLoadOff())
        return;
    const auto kilobytes = presetFile.getSize() / 1024;
    if (isLayerBased() || kilobytes >= 5000)
    {
        showActivityIndicator("Loading Preset", true, true);
        startTimer(loadPresetTimer, 100);
    }
    else
    {
        loadChosenPreset();
    }
}

bool GenericAppComponent::putsPresetLoadOff()
{
    // A save's render is not stopped for it: the save's loop takes no click meanwhile.
    if (mPreviewThread == nullptr)
        return mRenderInProgress;
    // The preview under way is of a stack the preset replaces: it stops at its next step, and its
    // end loads the preset (finishPreviewRender).
    mPresetLoadPending = true;
    if (mLayerManager != nullptr)
        mLayerManager->cancelRender();
    return true;
}

void GenericAppComponent::loadChosenPreset()
{
    stopTimer(loadPresetTimer);
    stopTimer(switchEffectTimer);
    if (putsPresetLoadOff() || mLayerManager == nullptr || mWorkingImage == nullptr)
        return;

    const bool layerPreset = presets::isLayerPresetFile(mChosenPresetFile);
    SxPropertySet settings;
    // Everything is read and checked before anything changes.
    bool readable = false;
    const auto chosen = mChosenPresetFile;
    if (readWaitsForLease(
            chosen, [&] { readable = presets::readPresetSettings(chosen, !layerPreset, settings); },
            // The preset chosen last then: another chosen meanwhile is applied instead.
            [this] { loadChosenPreset(); }))
    {
        hideActivityIndicator();
        return;
    }
    readable = readable && (isLayerBased() ? holdsKnownLayer(settings) : true);
    if (!readable)
    {
        hideActivityIndicator();
        showPresetAlert("PresetNotRead", "Load Preset", notReadMessage);
        return;
    }

    auto finish = [this]
    {
        if (mLayerPanel != nullptr)
            mLayerPanel->updateAddButton();
    };

    if (!isLayerBased())
    {
        Layer* layer = mLayerManager->getNumLayers() > 1 ? mLayerManager->getLayer(1) : nullptr;
        if (layer == nullptr)
        {
            hideActivityIndicator();
            return;
        }
        layer->loadFromPropertySet(settings, LayerPersistOptions{});
        layer->setDirty(true);
        recordUndoSnapshot();
        invalidatePreview();
        return;
    }

    const int effectLayers = juce::jmax(0, mLayerManager->getNumLayers() - 1);
    if (layerPreset &&
        effectLayers + (juce::int64)juce::jmax(0, settings.getIntValue("LayerCount", 0)) > getMaxLayerCount())
    {
        hideActivityIndicator();
        new SxAlertComponent("ExceededLayers", "Too Many Layers",
                             "Cannot add this as it will exceed the maximum number of layers.", this);
        finish();
        return;
    }

    activateTool(nullptr);
    // The drawing stays on the screen, as a copy, until the preset's own replaces it.
    holdShownDrawing();
    detachLayerControls();
    const auto before = mLayerManager->getLayers();
    // The stack's own render request would start before the new layers know the picture.
    const bool rendersWereSuppressed = std::exchange(mRendersSuppressed, true);
    bool applied = true;
    if (layerPreset)
        applied = mLayerManager->loadLayerPreset(settings, this);
    else
        mLayerManager->loadLayerStack(settings, this, LayerPersistOptions{}, false);
    mRendersSuppressed = rendersWereSuppressed;

    for (auto* layer : mLayerManager->getLayers())
        if (layer != mLayerManager->getLayer(0) && (!layerPreset || !before.contains(layer)))
            layer->sourceImageChanged(mWorkingImage, 0);
    refreshLayerPanel();
    if (auto* selected = mLayerManager->getSelectedLayer();
        selected != nullptr && selected != mLayerManager->getLayer(0))
        layerSelected(selected);
    if (applied)
    {
        mLayerManager->markAllDirty();
        recordUndoSnapshot();
        invalidatePreview();
    }
    else
    {
        hideActivityIndicator();
    }
    finish();
}

//==================================================================================================
// What the browser reports

void GenericAppComponent::presetDeleted(const juce::File&)
{
    stopPresetPreviewRendering();
    startTimer(presetPreviewTimer, 1000);
}

void GenericAppComponent::effectTileChosen(int effectIndex)
{
    selectEffect(effectIndex, true);
    recordUndoSnapshot();
    startTimer(presetPreviewTimer, 2000);
}

juce::Array<juce::Image> GenericAppComponent::getAppIcons()
{
    juce::Array<juce::Image> icons;
    for (auto* category : mEffectList.categories)
        icons.add(category->icon);
    return icons;
}

juce::StringArray GenericAppComponent::getAppNames()
{
    juce::StringArray names;
    for (auto* category : mEffectList.categories)
        names.add(category->name);
    return names;
}

void GenericAppComponent::appChosen(int appIndex, int effectIndex, bool renderNow)
{
    if (appIndex == mEffectList.currentIndex || mEffectList.categories.isEmpty())
        return;
    mEffectList.currentIndex = juce::jlimit(0, mEffectList.categories.size() - 1, appIndex);
    if (auto* settings = getSettings())
    {
        settings->setValue("LastCategory", mEffectList.currentIndex);
        markSetByUser(*settings, "LastCategory");
        saveSettingsIfNeeded(settings);
    }
    if (mPresetPanel != nullptr)
        mPresetPanel->rebuildTiles();
    selectEffect(effectIndex, renderNow);
}

void GenericAppComponent::appChosenByName(const juce::String& appName, int effectIndex, bool renderNow)
{
    int index = 0;
    for (int i = 0; i < mEffectList.categories.size(); ++i)
        if (mEffectList.categories[i]->name == appName)
        {
            index = i;
            break;
        }
    appChosen(index, effectIndex, renderNow);
}

void GenericAppComponent::presetCategoryChosen(int, int, bool)
{
    startTimer(presetPreviewTimer, 500);
}

juce::Array<juce::Button*> GenericAppComponent::getPresetThumbnailButtons()
{
    juce::Array<juce::Button*> buttons;
    if (auto* list = mPresetPanel != nullptr ? mPresetPanel->getImageList() : nullptr)
        for (auto* button : list->getButtons())
            buttons.add(button);
    return buttons;
}

juce::Array<juce::File> GenericAppComponent::findEffectPresetFiles()
{
    if (auto* list = mPresetPanel != nullptr ? mPresetPanel->getImageList() : nullptr)
        return list->getListedPresets();
    return {};
}
