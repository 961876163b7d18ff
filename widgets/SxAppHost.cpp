/*
 * Keeps one process-wide pointer to the current host and reads it afresh on each notification, so
 * a control's change reaches whichever host was published last.
 */
#include "widgets/SxAppHost.h"

#include "widgets/SxCallbacks.h"

namespace
{
SxAppHost* publishedHost = nullptr;
}

SxAppHost* SxAppHost::getInstance()
{
    return publishedHost;
}

void SxAppHost::setInstance(SxAppHost* host)
{
    publishedHost = host;
}

void SxAppHost::tellControlChanged(juce::Component* control)
{
    if (publishedHost != nullptr)
        if (auto* callback = publishedHost->getControlChangedCallback())
            callback->controlChanged(control);
}
