#pragma once
// The check and download threads and the transfer they share.
//
// A check fetches the appcast, chooses the item for this system and tells the interface whether it
// is newer than the running version. A download fetches the item's installer into a fresh
// "Update-<uuid>" folder of the temporary folder under a temporary name, renamed when it is complete
// and of the stated length. Both refuse plain http (except to 127.0.0.1, for tests) and stop within
// about a second when asked.
#include "services/updater/Appcast.h"
#include "services/updater/UpdaterThread.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace updater
{
inline constexpr std::size_t maxAppcastBytes = 4u << 20;
inline constexpr std::size_t maxInstallerBytes = 512u << 20;
inline constexpr const char* updaterVersion = "0.5.0";

/** Receives one transfer. OnFileName is called exactly once, before any data. */
class IDownloadSink
{
public:
    virtual ~IDownloadSink() = default;
    /** The server's Content-Length (not called when it gives none). */
    virtual void OnContentLength(std::uint64_t bytes) = 0;
    virtual void OnFileName(const std::string& name) = 0;
    virtual void OnData(const char* data, std::size_t size) = 0;
};

/** Keeps the body as text. */
class StringDownloadSink : public IDownloadSink
{
public:
    void OnContentLength(std::uint64_t) override {}
    void OnFileName(const std::string&) override {}
    void OnData(const char* data, std::size_t size) override { text.append(data, size); }

    std::string text;
};

enum DownloadFlags
{
    downloadBypassCaches = 1
};

/** Transfers one URL into the sink: at most `maxBytes`, plain http refused, `stop` polled (a stop
    throws Thread::TerminateThreadException). A status of 400 or more throws "Update file not found
    on the server."; other failures throw the transfer's reason. */
void httpDownloadToSink(const std::string& url, IDownloadSink& sink, int flags, std::size_t maxBytes,
                        const std::atomic<bool>* stop);

/** The file name of a Content-Disposition value ("" when it has no "filename="); quotes dropped. */
std::string fileNameFromContentDisposition(const std::string& value);
/** The URL's decoded path after its last '/'. */
std::string fileNameFromUrlPath(const std::string& url);
/** Only the last path component of a name; "" for names that are empty, "." or "..". */
std::string safeDownloadFileName(const std::string& name);

/** "Tamsor/1.1.7 Updater/0.5.0". */
std::string buildUserAgent();

/** $TMPDIR when it names a folder, else /tmp. */
std::string temporaryFolder();
/** Creates "<temporary folder>/Update-<uuid>" (a new uuid while one exists); throws "Cannot create
    temporary directory". */
std::string createDownloadFolder();
/** Deletes the folder named by "UpdateTempDir" and then the value, but only when it is an
    "Update-<uuid>" folder directly in the temporary folder (anything else is left alone and the
    value dropped). */
void removeDownloadFolder();

/** Starts the installer without waiting for it: its mode gets the exec bits, the path is one
    argument and the installer arguments follow, split at blanks. False when it cannot start. */
bool launchInstaller(const std::string& path, const std::string& installerArguments);

/** The automatic check ("Updater updates check"): honours "SkipThisVersion", uses caches. Deletes
    itself after its run. */
class UpdateChecker : public Thread
{
public:
    UpdateChecker() : Thread("Updater updates check") {}

protected:
    void Run() override;
    bool KeepAfterRun() const override { return false; }
    virtual int FeedDownloadFlags() const { return 0; }
    virtual bool ShouldSkipVersion(const AppcastItem& item) const;
    virtual bool InstallsAutomatically() const { return false; }
};

/** The check the menu command starts: bypasses caches and offers a skipped version again. */
class ManualUpdateChecker : public UpdateChecker
{
protected:
    int FeedDownloadFlags() const override { return downloadBypassCaches; }
    bool ShouldSkipVersion(const AppcastItem&) const override { return false; }
};

/** Downloads the item's installer ("Updater download"); the dialog owns, joins and deletes it. */
class UpdateDownloader : public Thread
{
public:
    explicit UpdateDownloader(AppcastItem item) : Thread("Updater download"), mItem(std::move(item)) {}

protected:
    void Run() override;
    bool KeepAfterRun() const override { return true; }

private:
    AppcastItem mItem;
};

/** Starts a check thread of the given kind unless the checker is shut down. */
void startUpdateCheck(bool manual);
/** Refuses new check threads from now on (updaterCleanup: false). */
void setChecksAllowed(bool allowed);
} // namespace updater
