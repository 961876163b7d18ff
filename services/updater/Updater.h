#pragma once
// The update checker's entry points. Any thread may call them; each returns quickly (the network
// work runs on the checker's own threads) and none throws: failures end as one "Updater: " line in
// the log and the application carries on.
#include <string>

namespace updater
{
void updaterSetAppcastURL(const std::string& url);
/** The interface language as a locale name ("de_DE"); when none is set, updaterInit takes it from
    the environment's locale. */
void updaterSetLanguage(const std::string& localeName);
void updaterSetCanShutdownCallback(int (*hook)());
void updaterSetShutdownRequestCallback(void (*hook)());
/** "UpdateInterval" in seconds; 86400 when absent, unreadable or on any error. */
int updaterGetUpdateCheckInterval();

/** At start-up: language, removal of the last download folder, then the automatic-check decision
    (the first run only records "DidRunOnce"; the second asks for permission; from then on a check
    whenever the interval since the last successful one has passed). */
void updaterInit();
/** The "check for updates" command: the dialog in its checking state and a manual check. */
void updaterCheckUpdateWithUI();
/** At shut-down: stops and waits for running checks and ends the interface thread. Returns within
    about a second even while a transfer stalls. */
void updaterCleanup();

/** The application's appcast: https from the maker's web server, plain http only to a test server
    on 127.0.0.1. */
std::string updaterAppcastAddress();
/** The locale name of the environment's message language ("de_DE"), "" for C or POSIX. */
std::string languageFromEnvironment();
} // namespace updater
