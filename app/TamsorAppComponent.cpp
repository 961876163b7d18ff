#include "app/TamsorAppComponent.h"

#include "app/FactoryPresets.h"
#include "foundation/SxCatalogues.h"
#include "foundation/SxUtilities.h"
#include "gpu/GfxProcessSettings.h"
#include "layers/CanvasEffectV2.h"
#include "layers/ChalkEffect.h"
#include "layers/ChalkSmudgeEffect.h"
#include "layers/CharcoalEffect.h"
#include "layers/ColoredPencilEffect.h"
#include "layers/ConteEffect.h"
#include "layers/CrayonEffect.h"
#include "layers/GraphitePencilEffect.h"
#include "layers/LayerRegistry.h"
#include "layers/PastelEffect.h"
#include "layers/SignatureLayer.h"
#include "platform/ShellFolders.h"
#include "services/WebRequest.h"
#include "services/online/SxInfoWizard.h"
#include "widgets/SxAlerts.h"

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

void TamsorAppComponent::showStartupTips(bool forced)
{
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

TamsorAppComponent::~TamsorAppComponent()
{
    // The registry lends out the prototypes this component made: it forgets them before they go.
    clearLayerRegistries();
    mPrototypes.clear();
}

void TamsorAppComponent::registerEffects()
{
    GenericAppComponentLayers::registerEffects();
    // In this order: the paper (registered, not listed), then the listed media as the effect list
    // shows them.
    const auto add = [this](Layer* prototype, bool listed)
    {
        mPrototypes.add(prototype);
        registerLayerPrototype(prototype);
        if (listed)
            addEffectToList(prototype);
    };
    add(new CanvasEffectV2(), false);
    add(new PastelEffect(), true);
    add(new ChalkEffect(), true);
    add(new CharcoalEffect(), true);
    add(new ConteEffect(), true);
    add(new ColoredPencilEffect(), true);
    add(new GraphitePencilEffect(), true);
    add(new CrayonEffect(), true);
    add(new ChalkSmudgeEffect(), true);
    add(new SignatureLayer(), true); // always the last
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
        SxAlertComponent::show("NoLayerAlert", "No Effect Layer", "You must have an effect layer in order to save.",
                               this);
        return;
    }
    GenericAppComponentLayers::saveImage();
}

bool TamsorAppComponent::hasVisibleEffectLayer(const juce::Array<Layer*>& layers)
{
    for (auto* layer : layers)
    {
        const auto type = layer->getTypeName();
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
    writeFactoryPresets(getPresetRoot(), getFactoryPresetCategories(), copyAgain);
}

int TamsorAppComponent::getMaxRenderDimension() const
{
    return (int)(1.5 * maxTextureSize.load());
}

SxRect TamsorAppComponent::getPreviewSizeLimit()
{
    const int renderSize = getSettings() != nullptr ? getSettings()->getIntValue("RenderSize", 2) : 2;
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
    if (auto* strip = findChildById("subToolInsideControlComponent"))
        sx::setBounds(*strip, "10, " + juce::String(getTopBar() != nullptr ? getTopBar()->getHeight() : 33) +
                                  ", left + effectControlComponent.left - left, top+30");
}
