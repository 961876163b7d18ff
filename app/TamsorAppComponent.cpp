#include "app/TamsorAppComponent.h"

#include "app/FactoryPresets.h"
#include "foundation/SxUtilities.h"
#include "gpu/GfxProcessSettings.h"
#include "layers/ChalkEffect.h"
#include "layers/LayerRegistry.h"
#include "platform/ShellFolders.h"

TamsorAppComponent::TamsorAppComponent() = default;

void TamsorAppComponent::initializeComplete()
{
    GenericAppComponentLayers::initializeComplete();
}

void TamsorAppComponent::registerEffects()
{
    GenericAppComponentLayers::registerEffects();
    // In this order: the paper (registered, not listed), then the listed media; the media not built
    // yet join their places here as they come. The registry keeps its prototypes for the life of
    // the process, so they are made and registered once however many components start.
    struct Entry
    {
        Layer* prototype;
        bool listed;
    };
    static const std::vector<Entry> prototypes = []
    {
        std::vector<Entry> entries{{new ChalkEffect(), true}};
        for (const auto& entry : entries)
            registerLayerPrototype(entry.prototype);
        return entries;
    }();
    for (const auto& entry : prototypes)
        if (entry.listed)
            addEffectToList(entry.prototype);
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
        sx::setBounds(*strip, "10, " + juce::String(mTopBar != nullptr ? mTopBar->getHeight() : 33) +
                                  ", left + effectControlComponent.left - left, top+30");
}
