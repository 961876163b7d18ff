#pragma once
// The floor of the widget kit: the component base every widget derives from, the two mixins of
// every widget, and the layout-expression and modal-input additions the kit needs on top of the
// framework component. Everything here runs on the message thread.
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Mixin of every widget that shows bound model values. */
class SxUpdateComponent
{
public:
    virtual ~SxUpdateComponent() = default;

    /** Re-reads the bound values into the widget without notifying anybody. Must be idempotent:
        a container may reach a deep widget more than once per refresh. */
    virtual void update() {}
};

/** Told when input lands outside a modal widget. */
class SxModelInputCallback
{
public:
    virtual ~SxModelInputCallback() = default;

    /** `component` is the modal component whose modal state was disturbed. */
    virtual void inputAttemptedOutside(juce::Component* component) {}
};

/** Framework-level helpers that work on any component, not only on the kit's own.

    The framework's `setSize`, `addAndMakeVisible`, `setEnabled` and `setPositioner` are not
    virtual; `SxComponent` declares virtual versions of them. Code that holds a plain
    `juce::Component` calls these functions, which reach an `SxComponent`'s override when the
    component is one and the framework's operation otherwise. */
namespace sx
{
/** Places `component` by a relative-rectangle expression "left, top, right, bottom" over
    "parent.width", "parent.height", its own "left", "top", "width", "height" and sibling
    component IDs ("slider.right"). The text is kept exactly as given (see boundsExpression).
    An expression that names the parent or a sibling installs a positioner that re-applies it
    whenever those move or resize; otherwise the bounds are set once. */
void setBounds(juce::Component& component, const juce::String& expression);

/** The last text given to `setBounds` above; empty when none was. Moving or sizing the component
    any other way, or removing its positioner, leaves it as it was. */
juce::String boundsExpression(const juce::Component& component);

void setSize(juce::Component& component, int width, int height);
/** A null child does nothing; else the child is made visible and added at `zOrder` (-1 on top). */
void addAndMakeVisible(juce::Component& parent, juce::Component* child, int zOrder = -1);
void setEnabled(juce::Component& component, bool shouldBeEnabled);
/** Takes ownership of the positioner (null removes and deletes the current one). */
void setPositioner(juce::Component& component, juce::Component::Positioner* positioner);

/** Appends every descendant of `component` to `list`: first its direct children from the last to
    the first, then, for each direct child from the last to the first, that child's descendants
    collected the same way. */
void getAllDescendants(const juce::Component& component, juce::Array<juce::Component*>& list);

/** Deletes every child the component still has, last first, each with its positioner removed
    first (a child placed by expression would re-evaluate it against a parent it no longer has).
    For containers that own what callers add to them; children a widget makes itself it holds in
    std::unique_ptr members, which are gone before this runs in a base-class destructor. */
void deleteChildren(juce::Component& component);

/** Runs `hook` once no mouse button is down any more (at once when none is down now, as for a
    drop), provided `modal` still exists and is then the topmost modal component. Used to tell a
    modal component about a click that was released on a component it blocks. */
void whenMouseReleased(juce::Component& modal, std::function<void()> hook);
} // namespace sx

/** Base of nearly every widget: a framework component that owns and deletes the children callers
    add to it (sx::deleteChildren); the ones a subclass makes it holds in std::unique_ptr members. */
class SxComponent : public juce::Component, public SxUpdateComponent, public SxModelInputCallback
{
public:
    /** Sets the component name (not the component ID). */
    explicit SxComponent(const juce::String& name = {});

    /** Deletes every child, the last-added first (also children another object created). */
    ~SxComponent() override;

    /** Told when input lands outside this component while it is modal; not owned, may be null. */
    void setModalInputListener(SxModelInputCallback* listener) noexcept { mModalInputListener = listener; }
    SxModelInputCallback* getModalInputListener() const noexcept { return mModalInputListener; }

    using juce::Component::setBounds;
    /** Same as sx::setBounds on this component. */
    void setBounds(const juce::String& expression);
    juce::String getBoundsExpression() const { return sx::boundsExpression(*this); }

    // Overridable versions of the framework operations; their behaviour is the framework's.
    // A subclass that overrides addAndMakeVisible should also write
    // `using SxComponent::addAndMakeVisible;` to keep the reference overload.
    virtual void setSize(int width, int height);
    virtual void addAndMakeVisible(juce::Component* child, int zOrder = -1);
    void addAndMakeVisible(juce::Component& child, int zOrder = -1) { addAndMakeVisible(&child, zOrder); }
    virtual void setEnabled(bool shouldBeEnabled);
    virtual void setPositioner(juce::Component::Positioner* newPositioner);

    /** A press on a component this one blocks: the framework's behaviour, then, once the button
        is released, inputAttemptOutsideModal (at once for a drop). */
    void inputAttemptWhenModal() override;

    /** A click was released, or something dropped, on a component that this modal component
        blocks. Tells the modal input listener when one is set; overlays override it to close. */
    virtual void inputAttemptOutsideModal();

    void update() override {}

private:
    SxModelInputCallback* mModalInputListener = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SxComponent)
};

/** A container whose update() reaches every descendant. */
class SxUIComponent : public SxComponent
{
public:
    explicit SxUIComponent(const juce::String& name = {}) : SxComponent(name) {}

    /** Calls update() on every descendant that is an SxUpdateComponent, in the order of
        sx::getAllDescendants. */
    void update() override;
};
