/*
 * Fetches a release feed or an installer over https and reports the result to the interface from a
 * thread of its own. The transfer pushes blocks through an adapter into a sink, which keeps them
 * as text or writes them to disk; whatever a sink throws is held back until the transfer has
 * returned. A check parses the feed, compares versions and reports. A download makes its own
 * folder, records it in the settings and reports the finished path, and the recorded value lets a
 * later start remove that folder. Starting a check and forbidding new ones share one lock.
 */
#include "services/updater/UpdateChecker.h"

#include "platform/KeptFile.h"
#include "platform/OutsideBytes.h"
#include "platform/ProcessInfo.h"
#include "services/WebRequest.h"
#include "services/updater/UpdaterSettings.h"
#include "services/updater/UpdaterUI.h"

#include <juce_core/juce_core.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace updater
{
namespace
{
// Guards checksAllowed and is held while a checker starts, so a caller that forbids checks never
// returns halfway through a start.
std::mutex checksLock;
bool checksAllowed = true;

/** Hands a streamed answer to an IDownloadSink: length, one file name, then the blocks. */
class SinkAdapter : public services::WebStreamSink
{
public:
    explicit SinkAdapter(IDownloadSink& sink) : mSink(sink) {}

    // The length goes first, so a sink that objects to the size throws before OnFileName has
    // created a file. The name comes from the Content-Disposition header, else from the address
    // the response head carries.
    bool onResponseHead(const services::WebResponseHead& head) override
    {
        return guarded(
            [&]
            {
                if (head.contentLength >= 0)
                    mSink.OnContentLength((std::uint64_t)head.contentLength);
                auto name = fileNameFromContentDisposition(head.headers["content-disposition"].toStdString());
                if (name.empty())
                    name = fileNameFromUrlPath(head.address.toStdString());
                mSink.OnFileName(name);
            });
    }

    bool onBodyBlock(const char* data, std::size_t size) override
    {
        return guarded([&] { mSink.OnData(data, size); });
    }

    /** Re-throws what the sink threw once the transfer has unwound. */
    void rethrowSinkFailure()
    {
        if (mFailure)
            std::rethrow_exception(mFailure);
    }

private:
    // Runs one sink call and turns an exception into a false result. The exception is kept for
    // rethrowSinkFailure, which the owner must call after the transfer, or the failure would be
    // lost.
    template <typename Step> bool guarded(Step step)
    {
        try
        {
            step();
            return true;
        }
        catch (...)
        {
            mFailure = std::current_exception(); // never thrown through curl's C frames
            return false;
        }
    }

    IDownloadSink& mSink;
    std::exception_ptr mFailure;
};

// Gives 0 to 15, or -1 for a character that is no hex digit. The cast through unsigned char keeps
// bytes above 127 from turning into negative values.
int hexValue(char c)
{
    return juce::CharacterFunctions::getHexDigitValue((juce::juce_wchar)(unsigned char)c);
}

// Replaces each "%" followed by two hex digits with the byte they name: "a%20b" becomes "a b", as
// 2 * 16 + 0 = 32. An incomplete or invalid escape such as "%4" or "%zz" stays as it is. The
// result may hold any byte, slashes and NUL included.
std::string percentDecoded(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '%' && i + 2 < text.size() + 0 && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0)
        {
            out += (char)(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        }
        else
            out += text[i];
    }
    return out;
}

// Accepts 36 characters in groups of 8, 4, 4, 4 and 12 hex digits of either case, with dashes at
// the four places between them.
bool isUuidText(const std::string& text)
{
    if (text.size() != 36)
        return false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : hexValue(text[i]) < 0)
            return false;
    }
    return true;
}

std::int64_t secondsSinceEpoch()
{
    return (std::int64_t)std::time(nullptr);
}

/** Writes the installer under a temporary name in the download folder; Complete renames it. */
class UpdateDownloadSink : public IDownloadSink
{
public:
    // A negative statedLength means the feed gave no usable size and turns off both size checks.
    // The owner is kept by reference and must outlive the sink.
    UpdateDownloadSink(const Thread& owner, std::string folder, std::int64_t statedLength)
        : mOwner(owner), mFolder(std::move(folder)), mStatedLength(statedLength)
    {
    }

    ~UpdateDownloadSink() override = default;

    void OnContentLength(std::uint64_t bytes) override
    {
        // Refuses a wrong size before any data is fetched; Complete repeats the check on the bytes
        // that really arrived, as the server may state no length.
        if (mStatedLength >= 0 && bytes != (std::uint64_t)mStatedLength)
            throw std::runtime_error("The update file does not have the size the update feed states.");
        mTotal = (std::int64_t)bytes;
    }

    void OnFileName(const std::string& name) override
    {
        if (mFile != nullptr)
            throw std::runtime_error("Update file already set");
        const auto safeName = safeDownloadFileName(name);
        if (safeName.empty())
            throw std::runtime_error("Cannot save update file");
        mPath = mFolder + "/" + safeName;
        // Made executable for the user only: the file is an installer to run.
        mFile = std::make_unique<platform::KeptFileWriter>(mPath, 0700);
        // A writer that failed to open is committed only to get the outcome, whose description
        // goes into the error text.
        if (mFile->failed())
            throw std::runtime_error(cannotSaveText(mFile->commit()));
    }

    void OnData(const char* data, std::size_t size) override
    {
        if (mFile == nullptr)
            throw std::runtime_error("Filename is not net");
        // Asked before each write, so a stop takes effect at the next block; the exception travels
        // back through the adapter.
        mOwner.StopIfRequested();
        if (!mFile->write(data, size))
            throw std::runtime_error(cannotSaveText(mFile->commit()));
        mReceived += (std::int64_t)size;
        const auto now = std::chrono::steady_clock::now();
        // Progress is shown for the first block, for the one that reaches the stated total, and
        // otherwise at most every 100 ms, so that small blocks don't flood the interface.
        if (!mReported || mReceived == mTotal || now - mLastReport >= std::chrono::milliseconds(100))
            Report(now);
    }

    /** The last block always shows, also when the server gave no length. */
    void ReportFinal()
    {
        if (mReportedBytes != mReceived)
            Report(std::chrono::steady_clock::now());
    }

    /** Checks the size, closes and renames the file; returns its final path. */
    std::string Complete()
    {
        if (mFile == nullptr)
            throw std::runtime_error("Cannot save update file");
        if (mStatedLength >= 0 && mReceived != mStatedLength)
            throw std::runtime_error("The update file does not have the size the update feed states.");
        const auto outcome = mFile->commit();
        mFile.reset();
        if (!outcome.succeeded())
            throw std::runtime_error(cannotSaveText(outcome));
        return mPath;
    }

private:
    static std::string cannotSaveText(const platform::KeptFileOutcome& outcome)
    {
        return ("Cannot save update file " + outcome.describe()).toStdString();
    }

    void Report(std::chrono::steady_clock::time_point now)
    {
        UI::ReportDownloadProgress(mReceived, mTotal);
        mLastReport = now;
        mReported = true;
        mReportedBytes = mReceived;
    }

    const Thread& mOwner;
    std::string mFolder, mPath;
    std::int64_t mStatedLength = -1;
    // A total of 0 means the server gave no length. mReportedBytes starts at -1, which no count
    // equals, so ReportFinal shows even an empty download.
    std::int64_t mReceived = 0, mTotal = 0, mReportedBytes = -1;
    std::unique_ptr<platform::KeptFileWriter> mFile;
    bool mReported = false;
    std::chrono::steady_clock::time_point mLastReport;
};

// Reads the feed's length text, or gives -1 when it is empty, has anything but digits or is longer
// than 18 digits. Eighteen digits always fit in 64 signed bits, so the conversion can't overflow.
std::int64_t statedLength(const AppcastItem& item)
{
    const juce::String text(item.length);
    if (text.isEmpty() || !text.containsOnly("0123456789") || text.length() > 18)
        return -1;
    return text.getLargeIntValue();
}
} // namespace

void httpDownloadToSink(const std::string& url, IDownloadSink& sink, int flags, std::size_t maxBytes,
                        const std::atomic<bool>* stop)
{
    services::WebRequestLimits limits{maxBytes};
    limits.abort = stop;
    limits.httpsOnly = true;
    limits.bypassCaches = (flags & downloadBypassCaches) != 0;
    limits.userAgent = buildUserAgent();
    SinkAdapter adapter(sink);
    const auto address = platform::textFromOutside(url.data(), url.size());
    if (!address)
        throw std::runtime_error("The update's address is not text.");
    const auto response = services::streamWebRequest(*address, adapter, limits);
    // The order of these checks picks the error the caller sees. The sink's own exception comes
    // first, as it is the cause of a transfer it broke off; then a stop, even one that came as the
    // transfer ended; then the HTTP status; last the transfer's general error.
    adapter.rethrowSinkFailure();
    if (stop != nullptr && stop->load())
        throw Thread::TerminateThreadException{};
    if (response.status >= 400)
        throw std::runtime_error("Update file not found on the server.");
    if (!response.ok)
        throw std::runtime_error(url + ": " + response.error.toStdString());
}

// Takes the text after "filename=" up to the next ";" or the end: attachment;
// filename="setup.run"; size=5 gives setup.run. The result may still hold folders, which
// safeDownloadFileName cuts off.
std::string fileNameFromContentDisposition(const std::string& value)
{
    const auto at = value.find("filename=");
    if (at == std::string::npos)
        return {};
    size_t i = at + 9;
    while (i < value.size() && value[i] == ' ')
        ++i;
    const bool quoted = i < value.size() && (value[i] == '"' || value[i] == '\'');
    if (quoted)
        ++i;
    std::string name;
    while (i < value.size() && value[i] != ';')
        name += value[i++];
    if (quoted && !name.empty())
        name.pop_back();
    return name;
}

std::string fileNameFromUrlPath(const std::string& url)
{
    auto rest = url;
    const auto scheme = rest.find("://");
    if (scheme != std::string::npos)
    {
        rest = rest.substr(scheme + 3);
        const auto slash = rest.find('/');
        rest = slash == std::string::npos ? std::string() : rest.substr(slash);
    }
    rest = rest.substr(0, rest.find_first_of("?#"));
    const auto path = percentDecoded(rest);
    const auto last = path.rfind('/');
    return last == std::string::npos ? path : path.substr(last + 1);
}

// Backslashes count as separators too, so "..\a.run" becomes "a.run". A name with a NUL gives "",
// since C file calls would end the path there.
std::string safeDownloadFileName(const std::string& name)
{
    const auto last = name.find_last_of("/\\");
    auto component = last == std::string::npos ? name : name.substr(last + 1);
    if (component.empty() || component == "." || component == ".." || component.find('\0') != std::string::npos)
        return {};
    return component;
}

std::string buildUserAgent()
{
    return VersionInfo::ProductName() + "/" + VersionInfo::ProductVersion() + " Updater/" + updaterVersion;
}

std::string temporaryFolder()
{
    const char* folder = std::getenv("TMPDIR");
    if (folder != nullptr && *folder == '/' && platform::textFromOutside(folder))
    {
        struct stat info
        {
        };
        if (::stat(folder, &info) == 0 && S_ISDIR(info.st_mode))
        {
            // Trailing slashes go because removeDownloadFolder compares this text with a parent
            // folder's path; "/" alone stays.
            std::string path = folder;
            while (path.size() > 1 && path.back() == '/')
                path.pop_back();
            return path;
        }
    }
    return "/tmp";
}

std::string createDownloadFolder()
{
    const auto base = temporaryFolder();
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto folder = base + "/Update-" + juce::Uuid().toDashedString().toStdString();
        // mkdir fails on an existing name, so a returned folder was made by this call, open to
        // this user only. Only EEXIST is worth another uuid; other errors end the loop.
        if (::mkdir(folder.c_str(), 0700) == 0)
            return folder;
        if (errno != EEXIST)
            break;
    }
    throw SystemError("Cannot create temporary directory");
}

// Deletes recursively on the word of a settings file, so the path has to pass each test below
// first. A value that fails is logged and dropped. If TMPDIR has changed since the download, the
// old folder fails as well and stays on disk.
void removeDownloadFolder()
{
    const auto value = UpdaterSettings::ReadValue("UpdateTempDir");
    if (!value || value->empty())
        return;
    const auto path = platform::textFromOutside(value->data(), value->size());
    if (!path || !juce::File::isAbsolutePath(*path))
    {
        logUpdaterError("Not removing \"" + *value + "\": not a download folder of the updater");
        UpdaterSettings::DeleteValue("UpdateTempDir");
        return;
    }
    const juce::File folder(*path);
    const auto name = folder.getFileName().toStdString();
    // The first comparison rejects text that JUCE would rewrite, such as a path with a trailing
    // slash. The prefix test must precede substr(7), 7 being the length of "Update-", so that the
    // position is in range.
    const bool ours = folder.getFullPathName() == *path &&
                      folder.getParentDirectory().getFullPathName().toStdString() == temporaryFolder() &&
                      name.rfind("Update-", 0) == 0 && isUuidText(name.substr(7)) && !folder.isSymbolicLink();
    if (!ours)
    {
        logUpdaterError("Not removing \"" + *value + "\": not a download folder of the updater");
        UpdaterSettings::DeleteValue("UpdateTempDir");
        return;
    }
    // Links inside the folder are not followed. When deletion fails the value stays, so the next
    // start tries again.
    if (folder.exists() && !folder.deleteRecursively(false))
        return;
    UpdaterSettings::DeleteValue("UpdateTempDir");
}

bool launchInstaller(const std::string& path, const std::string& installerArguments)
{
    ::chmod(path.c_str(), 0700);
    std::vector<std::string> arguments{path};
    const auto text = platform::textFromOutside(installerArguments.data(), installerArguments.size());
    // Quotes don't group: -a "b c" yields three arguments after the path. Empty pieces from
    // repeated blanks are dropped, and arguments that aren't valid text count as none.
    for (const auto& piece : juce::StringArray::fromTokens(text.value_or(juce::String()), " ", ""))
        if (piece.isNotEmpty())
            arguments.push_back(piece.toStdString());
    return platform::startDetachedProcess(arguments);
}

bool UpdateChecker::ShouldSkipVersion(const AppcastItem& item) const
{
    // Compares the texts exactly, so skipping "1.2" doesn't skip "1.2.0".
    const auto skipped = UpdaterSettings::ReadValue("SkipThisVersion");
    return skipped && *skipped == item.version;
}

void UpdateChecker::Run()
{
    NotifyReady();
    try
    {
        const auto url = UpdaterConfig::AppcastUrl();
        if (url.empty())
            throw std::runtime_error("Appcast URL not specified.");
        StringDownloadSink feed;
        httpDownloadToSink(url, feed, FeedDownloadFlags(), maxAppcastBytes, &StopFlag());
        StopIfRequested();
        const auto item = parseAppcastText(feed.text);
        // Written only after the feed has been fetched and parsed, so a failed check doesn't delay
        // the next automatic one.
        UpdaterSettings::WriteValue("LastCheckTime", secondsSinceEpoch());
        StopIfRequested();
        const auto current = VersionInfo::ProductVersion();
        // An item without a version counts as no update. Numbers compare by value: with 1.1.7
        // running, 1.1.10 is offered because 10 exceeds 7.
        if (item.version.empty() || CompareVersionStrings(current, item.version) >= 0 || ShouldSkipVersion(item))
            UI::ReportNoUpdates(InstallsAutomatically());
        else
            UI::ReportUpdateAvailable(item, InstallsAutomatically());
    }
    catch (const TerminateThreadException&)
    {
        throw; // stopped: nobody is told
    }
    catch (...)
    {
        UI::ReportError();
        throw;
    }
}

void UpdateDownloader::Run()
{
    NotifyReady();
    try
    {
        const auto folder = createDownloadFolder();
        // Recorded before the transfer starts, so that a download cut short is still found and
        // removed at a later start.
        UpdaterSettings::WriteValue("UpdateTempDir", folder);
        std::string path;
        {
            UpdateDownloadSink sink(*this, folder, statedLength(mItem));
            httpDownloadToSink(mItem.downloadUrl, sink, 0, maxInstallerBytes, &StopFlag());
            path = sink.Complete();
            sink.ReportFinal();
        }
        StopIfRequested();
        UI::ReportUpdateDownloaded(path, mItem);
    }
    catch (const TerminateThreadException&)
    {
        throw;
    }
    catch (...)
    {
        UI::ReportError();
        throw;
    }
}

void startUpdateCheck(bool manual)
{
    // Held until the new thread is ready, so once setChecksAllowed(false) returns, no start is
    // under way and none can follow.
    std::lock_guard<std::mutex> hold(checksLock);
    if (!checksAllowed)
        return;
    Thread* checker = manual ? new ManualUpdateChecker : new UpdateChecker;
    try
    {
        checker->StartAndWaitReady();
    }
    catch (...)
    {
        // A checker deletes itself only after its run; one that failed to start is still owned
        // here.
        delete checker;
        throw;
    }
}

void setChecksAllowed(bool allowed)
{
    std::lock_guard<std::mutex> hold(checksLock);
    checksAllowed = allowed;
}
} // namespace updater
