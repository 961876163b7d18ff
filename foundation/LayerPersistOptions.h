#pragma once
// The flags passed unchanged through every save and load of a layer stack, its layers and the
// items placed on the picture. Kept here so that the canvas items can take them too.

/** Passed unchanged through every save and load of a stack and its layers. */
struct LayerPersistOptions
{
    /** Set: each layer's settings are held as a nested set in memory (undo snapshots). Clear: as
        the XML text of the set (files, presets, action data). */
    bool nestedSets = false;
    /** Set only by the preset-thumbnail renderer: layers apply stored values to themselves alone
        and leave process-wide values untouched. */
    bool presetThumbnail = false;
    /** Carried along for callers that need one more flag; no layer of the base reads it. */
    bool spareFlag = false;
};
