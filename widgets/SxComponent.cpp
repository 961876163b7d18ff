/*
 * Adds virtual versions of some framework operations on top of juce::Component, with sx helpers
 * that reach them from code holding a plain component. Each such helper picks the route with a
 * dynamic_cast; the SxComponent method then names juce::Component explicitly, so the two layers do
 * not call each other in a circle. Blocked modal input takes a longer path: a hook goes to a
 * timer-driven singleton, which holds it back until no mouse button is down.
 */
#include "widgets/SxComponent.h"

#include <vector>

namespace
{
const juce::Identifier boundsExpressionKey("boundsExpression");

// The framework drops a release after a blocked press without telling anyone, so the modal
// component is told from here once every mouse button is up again.
class ModalReleaseWatcher : private juce::Timer, private juce::DeletedAtShutdown
{
public:
    // DeletedAtShutdown deletes the instance when JUCE shuts down; clearing the singleton pointer
    // here keeps it from pointing at the dead object.
    ~ModalReleaseWatcher() override { clearSingletonInstance(); }

    void watch(juce::Component& modal, std::function<void()> hook)
    {
        if (juce::Desktop::getInstance().getNumDraggingMouseSources() == 0)
        {
            // There is no release to wait for, so the hook runs inside this call, and the modal
            // component may be gone when it returns.
            hook();
            return;
        }
        for (auto& entry : pending)
            if (entry.modal.get() == &modal)
                return; // a second press before the release still gives one call
        pending.push_back({&modal, std::move(hook)});
        startTimer(10);
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL(ModalReleaseWatcher)

private:
    struct Entry
    {
        // Weak because the component may be deleted while the button is still held; its entry is
        // then skipped.
        juce::WeakReference<juce::Component> modal;
        std::function<void()> hook;
    };

    void timerCallback() override
    {
        if (juce::Desktop::getInstance().getNumDraggingMouseSources() > 0)
            return;
        // The timer stops and the list is moved out before any hook runs, so a hook that leads
        // back to watch() can queue an entry and restart the timer without disturbing the loop
        // below.
        stopTimer();
        auto due = std::move(pending);
        pending.clear();
        for (auto& entry : due)
            if (auto* modal = entry.modal.get())
                if (juce::Component::getCurrentlyModalComponent() == modal)
                    entry.hook(); // may delete the modal component
    }

    std::vector<Entry> pending;
};

JUCE_IMPLEMENT_SINGLETON(ModalReleaseWatcher)
} // namespace

namespace sx
{
void deleteChildren(juce::Component& component)
{
    while (component.getNumChildComponents() > 0)
    {
        auto* child = component.getChildComponent(component.getNumChildComponents() - 1);
        child->setPositioner(nullptr);
        component.removeChildComponent(child);
        delete child;
    }
}

void setBounds(juce::Component& component, const juce::String& expression)
{
    // Stored before it is applied, so a resized() set off by the new bounds already reads the new
    // text.
    component.getProperties().set(boundsExpressionKey, expression);
    juce::RelativeRectangle(expression).applyToComponent(component);
}

juce::String boundsExpression(const juce::Component& component)
{
    return component.getProperties()[boundsExpressionKey].toString();
}

void setSize(juce::Component& component, int width, int height)
{
    if (auto* sxComponent = dynamic_cast<SxComponent*>(&component))
        sxComponent->setSize(width, height);
    else
        component.setSize(width, height);
}

void addAndMakeVisible(juce::Component& parent, juce::Component* child, int zOrder)
{
    if (auto* sxParent = dynamic_cast<SxComponent*>(&parent))
        sxParent->addAndMakeVisible(child, zOrder);
    else if (child != nullptr)
        parent.addAndMakeVisible(child, zOrder);
}

void setEnabled(juce::Component& component, bool shouldBeEnabled)
{
    if (auto* sxComponent = dynamic_cast<SxComponent*>(&component))
        sxComponent->setEnabled(shouldBeEnabled);
    else
        component.setEnabled(shouldBeEnabled);
}

void setPositioner(juce::Component& component, juce::Component::Positioner* positioner)
{
    if (auto* sxComponent = dynamic_cast<SxComponent*>(&component))
        sxComponent->setPositioner(positioner);
    else
        component.setPositioner(positioner);
}

void getAllDescendants(const juce::Component& component, juce::Array<juce::Component*>& list)
{
    // Two passes, so direct children come before deeper ones: with children A and B, and C inside
    // B, the list gets B, A, C.
    const int count = component.getNumChildComponents();
    for (int i = count; --i >= 0;)
        list.add(component.getChildComponent(i));
    for (int i = count; --i >= 0;)
        getAllDescendants(*component.getChildComponent(i), list);
}

void whenMouseReleased(juce::Component& modal, std::function<void()> hook)
{
    ModalReleaseWatcher::getInstance()->watch(modal, std::move(hook));
}
} // namespace sx

SxComponent::SxComponent(const juce::String& name)
{
    setName(name);
}

SxComponent::~SxComponent()
{
    sx::deleteChildren(*this);
}

void SxComponent::setBounds(const juce::String& expression)
{
    sx::setBounds(*this, expression);
}

void SxComponent::setSize(int width, int height)
{
    juce::Component::setSize(width, height);
}

void SxComponent::addAndMakeVisible(juce::Component* child, int zOrder)
{
    if (child != nullptr)
        juce::Component::addAndMakeVisible(child, zOrder);
}

void SxComponent::setEnabled(bool shouldBeEnabled)
{
    juce::Component::setEnabled(shouldBeEnabled);
}

void SxComponent::setPositioner(juce::Component::Positioner* newPositioner)
{
    juce::Component::setPositioner(newPositioner);
}

void SxComponent::inputAttemptWhenModal()
{
    juce::Component::inputAttemptWhenModal();
    // Nothing may touch this object after the call, since the hook can run at once and close the
    // component.
    sx::whenMouseReleased(*this, [this] { inputAttemptOutsideModal(); });
}

void SxComponent::inputAttemptOutsideModal()
{
    if (mModalInputListener != nullptr)
        mModalInputListener->inputAttemptedOutside(this);
}

void SxUIComponent::update()
{
    // The list is complete before the first update() runs, so no update() may delete another
    // component below this container. A widget inside one nested SxUIComponent is updated twice:
    // from this list and by the inner container.
    juce::Array<juce::Component*> descendants;
    sx::getAllDescendants(*this, descendants);
    for (auto* component : descendants)
        if (auto* updatable = dynamic_cast<SxUpdateComponent*>(component))
            updatable->update();
}
