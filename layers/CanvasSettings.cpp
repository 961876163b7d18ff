/*
 * Carries the paper's style, depth and scale through the manager's shared property set. Each
 * function holds the lock across its three accesses, so a reader cannot pick up a new style with
 * an old depth.
 */
#include "layers/CanvasSettings.h"

#include "layers/LayerManager.h"

void publishCanvasSettings(LayerManager& manager, const CanvasSettings& settings)
{
    SxPropertySet& shared = manager.sharedSettings;
    const juce::ScopedLock guard(shared.getLock());
    shared.setInt("canvasStyle", settings.canvasStyle);
    shared.setFloat("canvasDepth", settings.canvasDepth);
    shared.setFloat("canvasScale", settings.canvasScale);
}

CanvasSettings readCanvasSettings(const LayerManager& manager)
{
    const SxPropertySet& shared = manager.sharedSettings;
    const juce::ScopedLock guard(shared.getLock());
    // The struct's initial values double as the fallbacks passed below.
    CanvasSettings settings;
    settings.canvasStyle = shared.getIntValue("canvasStyle", settings.canvasStyle);
    settings.canvasDepth = shared.getFloatValue("canvasDepth", settings.canvasDepth);
    settings.canvasScale = shared.getFloatValue("canvasScale", settings.canvasScale);
    return settings;
}
