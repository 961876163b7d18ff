#pragma once

/** Ends the application's event loop; safe from any thread. Use it instead of
    juce::JUCEApplicationBase::quit(): on Linux the outer loop looks at the quit flag only after a pass
    that ran a callback, and a nested modal loop inside the pass (a render's activity window) empties
    the run loop's shared list of callbacks, so a quit handled in that same pass left the program
    asleep with its work done. A descriptor of our own, made readable after the quit, gives the loop
    the pass it needs. */
void quitApplication();

/** Registers that descriptor with the message thread's run loop. Call on the message thread once the
    framework is up; until then quitApplication() is the framework's plain quit. */
void installQuitWakeUp();

/** Unregisters and closes the descriptor; call on the message thread before the framework goes. */
void removeQuitWakeUp();
