#pragma once
// What the widget kit uses of the canvas tools and the layers, which live above it. The canvas
// tool base, the layer base and the layer manager implement these; the kit never sees their own
// classes. Everything here is called on the message thread.
#include <juce_gui_basics/juce_gui_basics.h>

class SxToolCallback;

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

/** A canvas tool as the tool strip sees it: a button it places, a listener slot, an option panel. */
class SxKitTool
{
public:
    /** Layers own their tools and delete them through this interface. */
    virtual ~SxKitTool() = default;

    /** The tool's button; the strip adds it to itself as a child and places it. Owned by the tool. */
    virtual juce::Component& getToolButton() = 0;

    /** The listener told when the tool is switched on or off; not owned, may be null. */
    virtual void setToolCallback(SxToolCallback* callback) = 0;

    /** The tool's own controls; the strip shows it beside the buttons. Owned by the tool. */
    virtual juce::Component* getToolPanel() = 0;

    /** True while the tool is the active (switched-on) tool. */
    virtual bool isActive() const = 0;
};

/** A layer as the tab controllers and the tool strip see it. */
class SxKitLayer
{
public:
    /** Stores the page index the user chose last (-1: none chosen yet). */
    virtual void setRememberedTab(int index) = 0;

    /** The layer's own tools in order (possibly none). Not owned. */
    virtual juce::Array<SxKitTool*> getLayerTools() = 0;

    /** The layer's current tool, or null. Not owned. */
    virtual SxKitTool* getLayerCurrentTool() = 0;
};

/** The layer manager's selection as the tool strip sees it. */
class SxKitLayerManager
{
public:
    /** How many top-level layers are selected. */
    virtual int getSelectedLayerCount() = 0;

    /** The first selected layer or sub-layer, or null. Not owned. */
    virtual SxKitLayer* getSelectedKitLayer() = 0;
};

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
