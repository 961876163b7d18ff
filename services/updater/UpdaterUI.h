#pragma once
// The update checker's interface thread: wxWidgets runs on a thread of its own ("Updater UI
// thread") so the application's message loop is never involved. Other threads drive it only
// through these calls, which queue a message to it under the interface lock.
//
// The first call that needs the interface starts the thread and waits until its toolkit is up. A
// toolkit that cannot start (no display) still reports ready, logs once and drops later messages.
// After Shutdown nothing starts the interface again.
#include "services/updater/Appcast.h"

#include <cstdint>
#include <string>

namespace updater
{
namespace UI
{
/** Opens (or re-uses) the update dialog in the checking state. */
void ShowCheckingForUpdates();
/** Shows the permission question modally; its answer writes "CheckForUpdates" and, on yes, starts a
    check. */
void AskForPermission();
void ReportUpdateAvailable(const AppcastItem& item, bool installAutomatically);
void ReportDownloadProgress(std::int64_t downloaded, std::int64_t total);
void ReportUpdateDownloaded(const std::string& filePath, const AppcastItem& item);
/** Shown only when the interface runs and a dialog is open. */
void ReportNoUpdates(bool installAutomatically);
void ReportError();

/** Ends the interface thread and waits for it (the interface lock is let go before the wait, so a
    download reporting progress cannot dead-lock it). No interface starts afterwards. */
void Shutdown();
/** True when the interface thread exists. */
bool IsRunning();
} // namespace UI
} // namespace updater
