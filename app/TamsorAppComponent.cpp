/*
 * Fills in the hooks of GenericAppComponentLayers for one product, often by running the base step
 * first and adding to it. registerEffects builds the layer prototypes that the paper lookup, the
 * fresh document and the default stack later draw on, so it has to run before they can find a
 * paper. Start-up tips pass through showStartupTips, which either opens them or leaves a flag for
 * followSettingsReadLate. Saving checks the layer stack before it hands over to the base.
 */
#include "app/TamsorAppComponent.h"

#include "app/FactoryPresets.h"
#include "foundation/FileProblems.h"
#include "foundation/Preferences.h"
#include "foundation/SxCatalogues.h"
#include "foundation/SxUtilities.h"
#include "gpu/GfxProcessSettings.h"
#include "layers/LayerRegistry.h"
#include "platform/ShellFolders.h"
#include "services/WebRequest.h"
#include "services/online/SxInfoWizard.h"
#include "widgets/SxAlerts.h"

#include <utility>

TamsorAppComponent::TamsorAppComponent() = default;

void TamsorAppComponent::initializeComplete()
{
    GenericAppComponentLayers::initializeComplete();
    showStartupTips(false);
}

void TamsorAppComponent::showInfoPage()
{
    GenericAppComponentLayers::showInfoPage();
    showStartupTips(false);
}

void TamsorAppComponent::followSettingsReadLate()
{
    GenericAppComponentLayers::followSettingsReadLate();
    // The exchange clears the flag before the pages open, so a further call finds nothing owed.
    if (std::exchange(mStartupTipsOwed, false))
        showStartupTips(false);
}

void TamsorAppComponent::showStartupTips(bool forced)
{
    if (!forced && settingsWaitToBeRead())
    {
        // One flag serves every early request: if initializeComplete and showInfoPage both ask
        // before the settings are read, the pages are opened once, not twice.
        mStartupTipsOwed = true;
        return;
    }
    services::SxInfoWizardValues values;
    const auto& catalogue = getInfoWizardCatalogue();
    for (int i = 0; i < catalogue.size(); ++i)
    {
        const auto page = juce::ImageFileFormat::loadFrom(catalogue.getData(i), (size_t)catalogue.getSize(i));
        if (page.isValid())
            values.pages.add(page);
    }
    values.name = "tamsorStartupTips";
    values.forced = forced;
    values.link = "infoPage";
    values.width = 680.0f;
    values.height = 477.0f;
    openTipsPages(values);
}

void TamsorAppComponent::openProductInfoPage()
{
    openWebPage(services::makerServerAddress("/tamsor/info-desktop.html"));
}

TamsorAppComponent::~TamsorAppComponent() = default;

void TamsorAppComponent::registerEffects()
{
    GenericAppComponentLayers::registerEffects();
    // The old set must go before the new one is built: with the assignment alone, the new types
    // would register first and the old set's destructor would then empty the registries they had
    // just entered.
    mLayerTypes.reset(); // its end empties the registries
    mLayerTypes = std::make_unique<RegisteredLayerTypes>();
    const auto& prototypes = mLayerTypes->prototypes();
    // prototypes and layerTypes() are read with the same index, so both must keep the same order
    // and prototypes may not be the longer.
    for (size_t i = 0; i < prototypes.size(); ++i)
        if (layerTypes()[i].listed)
            addEffectToList(prototypes[i].get());
}

Layer* TamsorAppComponent::paperPrototype()
{
    for (auto* prototype : getLayerPrototypes())
        if (layerClassName(*prototype) == "CanvasEffectV2")
            return prototype;
    return nullptr;
}

juce::Array<Layer*> TamsorAppComponent::getFreshDocumentPrototypes()
{
    juce::Array<Layer*> prototypes = GenericAppComponentLayers::getFreshDocumentPrototypes();
    if (auto* paper = paperPrototype())
        prototypes.insert(0, paper);
    return prototypes;
}

void TamsorAppComponent::resetToDefaultEffect()
{
    // The paper goes first; until its class is registered the drawing has no paper layer.
    if (auto* paper = paperPrototype())
        installEffectLayer(paper, false);
    selectEffect(0, false);
    if (getLayerManager() != nullptr)
        getLayerManager()->markAllDirty();
    invalidatePreview();
}

void TamsorAppComponent::saveImage()
{
    if (getLayerManager() == nullptr || !hasVisibleEffectLayer(getLayerManager()->getLayers()))
    {
        refuseSave("NoLayerAlert", "No Effect Layer", "You must have an effect layer in order to save.");
        return;
    }
    GenericAppComponentLayers::saveImage();
}

bool TamsorAppComponent::hasVisibleEffectLayer(const juce::Array<Layer*>& layers)
{
    for (auto* layer : layers)
    {
        const auto type = layer->getTypeName();
        // A hidden effect layer does not count: a stack of paper, image layer and one hidden
        // effect refuses the save.
        if (!type.equalsIgnoreCase("paper") && !type.equalsIgnoreCase("layer") && layer->isVisible())
            return true;
    }
    return false;
}

juce::File TamsorAppComponent::getPresetRoot() const
{
    return platform::roamingAppDataFolder().getChildFile(getAppName()).getChildFile("EffectPresets");
}

void TamsorAppComponent::setUpPresetFolders(bool copyAgain)
{
    const auto written = writeFactoryPresets(getPresetRoot(), getFactoryPresetCategories(), copyAgain);
    // On the standard error only: the files are the program's own, and a later start makes the missing
    // ones again.
    if (const auto text = describeFactoryPresetProblems(written); text.isNotEmpty())
        logFileProblem(text);
}

int TamsorAppComponent::getMaxRenderDimension() const
{
    // The cast drops the fraction: a texture limit of 16384 gives 24576, one of 4097 gives 6145.
    return (int)(1.5 * maxTextureSize.load());
}

SxRect TamsorAppComponent::getPreviewSizeLimit()
{
    const int renderSize = preferences::renderSize.read(getSettings());
    // Settings 0 and 1 overwrite this value, so the processor count matters only for the others.
    float side = getCachedNumCpus() == 1 ? 1600.0f : 2000.0f;
    if (renderSize == 0)
        side = 850.0f;
    else if (renderSize == 1)
        side = 1400.0f;
    return SxRect(0.0f, 0.0f, side, side);
}

void TamsorAppComponent::setTooltipTexts()
{
    GenericAppComponentLayers::setTooltipTexts();
    // The strip's top follows the top bar's height, with 33 used when there is no top bar.
    if (auto* strip = findChildById("subToolInsideControlComponent"))
        sx::setBounds(*strip, "10, " + juce::String(getTopBar() != nullptr ? getTopBar()->getHeight() : 33) +
                                  ", left + effectControlComponent.left - left, top+30");
}
