#pragma once
// What the preset browser and its thumbnail row ask of the application: its name and settings, the
// modal state, the kind of document and what is chosen in it. The application hands one to the
// browser when it builds it; the browser passes it on to the row. Message thread only, except
// getAppName and isLayerBased, which may be asked from any thread.
#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

class Layer;

class PresetHost
{
public:
    virtual ~PresetHost() = default;

    /** The application's name, which names its folder of application data. */
    virtual juce::String getAppName() const = 0;
    /** The application's settings, or null before it opened them. */
    virtual juce::PropertiesFile* getSettings() = 0;
    /** The document is a stack of layers (every preset lies in one folder). */
    virtual bool isLayerBased() const = 0;
    /** True when the application was started by the plug-in host of that type. */
    virtual bool isHostType(int type) const = 0;
    /** A picture is open. */
    virtual bool hasPicture() const = 0;
    /** The effect prototypes of the effect list's current category, in order. Not owned. */
    virtual juce::Array<Layer*> getCurrentEffects() const = 0;
    /** The selected layer, or null. Not owned. */
    virtual Layer* getSelectedLayer() const = 0;
    /** Puts the part into the application's modal state, or takes it out (see SxAppHost). */
    virtual void showModalChild(juce::Component& child, int flag) = 0;
    virtual void removeModalChild(juce::Component* child) = 0;
    /** The look of the application's menus. */
    virtual juce::LookAndFeel& getMenuLookAndFeel() = 0;
    /** Asks for a name and saves the current settings as a preset. */
    virtual void showSavePresetDialog() = 0;
};
