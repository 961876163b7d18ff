/*
 * Takes the application's modal slot on construction; on outside input it frees the slot, tells
 * the listener and deletes itself, so instances must come from new.
 */
#include "widgets/SxInputCloseComponent.h"

#include "widgets/SxAppHost.h"

SxInputCloseComponent::SxInputCloseComponent(const juce::String& name) : SxComponent(name)
{
    if (auto* host = SxAppHost::getInstance())
        host->showModalChild(*this, 0);
}

void SxInputCloseComponent::inputAttemptOutsideModal()
{
    if (auto* host = SxAppHost::getInstance())
        host->removeModalChild(this);
    if (auto* listener = getModalInputListener())
        listener->inputAttemptedOutside(this);
    delete this;
}
