#pragma once
// The paper's texture settings that the paper layer publishes for the media effects above it
// ("canvasStyle", "canvasDepth", "canvasScale" in LayerManager::sharedSettings).
class LayerManager;

/** One consistent set of the three values. The defaults are what a reader gets for keys that were
    never published. */
struct CanvasSettings
{
    int canvasStyle = 0;
    float canvasDepth = 0.0f;
    float canvasScale = 0.0f;
};

/** Writes the three keys into the manager's shared settings as one change: the message thread
    (controls, loads) and the render thread (the paper layer's render) both publish, and the effects
    read on the render thread, so all three go under the set's own lock. */
void publishCanvasSettings(LayerManager& manager, const CanvasSettings& settings);

/** Reads the three keys under the same lock; a missing key gives the default of CanvasSettings. */
CanvasSettings readCanvasSettings(const LayerManager& manager);
