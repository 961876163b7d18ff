#pragma once
// The application's side of the update checker: the start-up thread that configures and initialises
// it, the thread behind the "check for updates" command, and the two hooks it calls. Both threads are
// named "CheckingforUpdateThread" and end after one call.
#include <juce_core/juce_core.h>

class GenericAppComponent;

/** Sets the appcast address (the maker's web server) and runs updaterInit. */
class InitUpdaterThread : public juce::Thread
{
public:
    InitUpdaterThread() : juce::Thread("CheckingforUpdateThread") {}
    void run() override;
};

/** Runs updaterCheckUpdateWithUI; the command waits for nothing. */
class CheckForUpdatesThread : public juce::Thread
{
public:
    explicit CheckForUpdatesThread(GenericAppComponent* owner) : juce::Thread("CheckingforUpdateThread"), owner(owner)
    {
    }
    void run() override;

    GenericAppComponent* owner;
};

/** Always 1: the application decides about quitting when the request arrives. */
int updaterCanShutdownHook();
/** Called on the update checker's interface thread: hands the request to the message thread, where
    GenericAppComponent::updaterRequestsShutdown asks the application to quit. */
void updaterShutdownRequestHook();
/** Installs the two hooks with the update checker. */
void installUpdaterHooks();
