#pragma once
// An invisible modal layer that holds a pop-over and closes it when a click is released anywhere
// outside it.
#include "widgets/SxComponent.h"

class SxInputCloseComponent : public SxComponent
{
public:
    /** Sets the name and at once makes itself the application's modal child (flag 0). The
        creator sizes it (usually over the whole window), adds it to the application component
        and adds the pop-over content to it. Deletes itself when it closes. */
    explicit SxInputCloseComponent(const juce::String& name);

    /** Leaves the modal slot, tells the modal input listener, then deletes itself and its content. */
    void inputAttemptOutsideModal() override;
};
