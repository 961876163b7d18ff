#include "app/TamsorAppComponent.h"

#include "app/FactoryPresets.h"
#include "foundation/SxUtilities.h"
#include "gpu/GfxProcessSettings.h"
#include "layers/CanvasEffectV2.h"
#include "layers/ChalkEffect.h"
#include "layers/LayerRegistry.h"
#include "layers/PastelEffect.h"
#include "platform/ShellFolders.h"

TamsorAppComponent::TamsorAppComponent() = default;

void TamsorAppComponent::initializeComplete()
{
    GenericAppComponentLayers::initializeComplete();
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
    // In this order: the paper (registered, not listed), then the listed media; the media not built
    // yet join their places here as they come.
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
