/*
 * Starts the update checker and its check on threads of their own, and passes its wish to quit on
 * to the application's message thread.
 */
#include "app/UpdaterThreads.h"

#include "app/GenericAppComponent.h"
#include "services/updater/Updater.h"

#include <juce_events/juce_events.h>

void InitUpdaterThread::run()
{
    updater::updaterSetAppcastURL(updater::updaterAppcastAddress());
    updater::updaterInit();
}

void CheckForUpdatesThread::run()
{
    updater::updaterCheckUpdateWithUI();
}

int updaterCanShutdownHook()
{
    return 1;
}

void updaterShutdownRequestHook()
{
    juce::MessageManager::callAsync(
        []
        {
            // Looked up when the message arrives, not when it is posted: the component may be gone
            // by then.
            if (auto* component = GenericAppComponent::getInstance())
                component->updaterRequestsShutdown();
        });
}

void installUpdaterHooks()
{
    updater::updaterSetCanShutdownCallback(&updaterCanShutdownHook);
    updater::updaterSetShutdownRequestCallback(&updaterShutdownRequestHook);
}
