#pragma once
// The base of every canvas tool (a tool-strip button that, while active, receives the document
// view's mouse events and paints under and over the picture) and the pan tool.
#include "canvas/GenericAppDocument.h"
#include "widgets/SxCallbacks.h"
#include "widgets/SxComponent.h"
#include "widgets/SxKitInterfaces.h"
#include "widgets/SxOwnedParts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** Message thread only. The base handles two-finger pinches on touch platforms (the application's
    isHostType(7)); elsewhere its mouse operations do nothing. */
class SxTool : public juce::ImageButton, public juce::Button::Listener, public juce::MultiTimer, public SxKitTool
{
public:
    /** The button ignores clicks on itself and its children (they reach the tool strip behind it)
        and listens to its own clicks made by code. */
    SxTool(const juce::String& name, const juce::Image& normalImage, const juce::Image& overImage,
           const juce::Image& downImage);
    ~SxTool() override;

    SxToolCallback* primaryListener = nullptr;   ///< told of activation changes; not owned
    SxToolCallback* secondaryListener = nullptr; ///< told of activation changes; not owned
    /** The view worked on; not owned. Becomes null by itself when the view is deleted first. */
    juce::Component::SafePointer<GenericAppDocument> document;

    /** No-op; brush tools build their cursor here. */
    virtual void updateCursor() {}
    /** Sets the flag, tells both listeners, swaps the button images (down images while active),
        and when turning off clears the view's activeTool (if it is this tool) and its cursor. */
    virtual void setActive(bool active);
    /** update() on every child of the tool's control panel that shows bound values. */
    virtual void updateToolControls();
    virtual void repaintDocument();
    /** Called before the view paints anything. */
    virtual void paintUnderlay(juce::Graphics& g) {}
    /** Called last, with the picture's rectangle on the view. */
    virtual void paintOverlay(juce::Graphics& g, float left, float top, float right, float bottom) {}
    /** A key the selected layer did not handle; true when handled. */
    virtual bool canvasKeyPressed(const juce::KeyPress& key) { return false; }
    virtual bool canvasKeyStateChanged(bool isKeyDown) { return false; }
    /** Strokes driven by code, in view coordinates. */
    virtual void beginStroke(float x, float y) {}
    virtual void continueStroke(float x, float y) {}
    virtual void endStroke(float x, float y) {}
    /** Pinch end. */
    virtual void canvasMouseUp(const juce::MouseEvent& e);
    virtual void canvasMouseMove(const juce::MouseEvent& e) {}
    /** Pinch start. */
    virtual void canvasMouseDown(const juce::MouseEvent& e);
    /** Pinch step. */
    virtual void canvasMouseDrag(const juce::MouseEvent& e);
    virtual void canvasMouseEnter(const juce::MouseEvent& e) {}
    virtual void canvasMouseExit(const juce::MouseEvent& e) {}

    bool isActive() const override { return active; }

    // SxKitTool
    juce::Component& getToolButton() override { return *this; }
    void setToolCallback(SxToolCallback* callback) override { primaryListener = callback; }
    /** "toolUIComponent": the tool's own controls, filling whatever holds it. */
    juce::Component* getToolPanel() override { return toolUIComponent.get(); }

    /** Shows `control` in the tool's panel; the tool keeps it. */
    template <typename Control> Control* addPanelControl(std::unique_ptr<Control> control)
    {
        Control* kept = ownedParts.add(std::move(control));
        if (kept != nullptr)
            toolUIComponent->addAndMakeVisible(kept);
        return kept;
    }
    /** Shows `child` on the tool's button; the tool keeps it. */
    template <typename Child> Child* addOwnedChild(std::unique_ptr<Child> child)
    {
        Child* kept = ownedParts.add(std::move(child));
        if (kept != nullptr)
            addAndMakeVisible(kept);
        return kept;
    }

    /** Asks the application to switch this tool off when it is active, else on. */
    void buttonClicked(juce::Button* button) override;
    void timerCallback(int timerId) override {}

protected:
    std::unique_ptr<SxComponent> toolUIComponent;
    juce::Image normalImage, overImage, downImage;
    float pinchCentreX = 0.0f, pinchCentreY = 0.0f; ///< (0, 0): no pinch
    float pinchDistance = 0.0f;

    /** The view's touch count, 0 without a view. */
    int touchCount() const;

private:
    void applyButtonImages();
    bool active = false;
    /** Controls and children given to the tool; they go before its panel. */
    SxOwnedParts ownedParts;
};

/** The hand tool: drags the picture, zooms by double click, and pinches with two fingers. */
class SxPanTool : public SxTool
{
public:
    SxPanTool(const juce::String& name, const juce::Image& normalImage, const juce::Image& overImage,
              const juce::Image& downImage);

    void setPanEnabled(bool enabled) { panEnabled = enabled; }

    void canvasMouseUp(const juce::MouseEvent& e) override;
    void canvasMouseMove(const juce::MouseEvent& e) override {}
    void canvasMouseDown(const juce::MouseEvent& e) override;
    void canvasMouseDrag(const juce::MouseEvent& e) override;
    void canvasMouseEnter(const juce::MouseEvent& e) override {}
    void canvasMouseExit(const juce::MouseEvent& e) override {}

    /** Drags shorter than this (view pixels) do not pan. */
    static constexpr float dragThreshold = 8.0f;

private:
    /** min(0.85 * view / picture) over both axes. */
    float fitZoom() const;

    int lastX = 0, lastY = 0; ///< (0, 0): none
    bool dragging = false;
    float pinchDistance = 0.0f;
    bool panEnabled = true;
};
