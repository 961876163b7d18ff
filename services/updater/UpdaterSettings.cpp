#include "services/updater/UpdaterSettings.h"

#include "foundation/SxCatalogues.h"
#include "platform/KeptFile.h"
#include "platform/RegularFile.h"
#include "platform/ShellFolders.h"
#include "platform/Utf8Text.h"
#include "services/updater/UpdaterThread.h"

#include <juce_core/juce_core.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace updater
{
namespace
{
std::string systemText(int errorNumber)
{
    return std::strerror(errorNumber);
}

std::mutex& configLock()
{
    static std::mutex lock;
    return lock;
}
std::mutex& settingsLock()
{
    static std::mutex lock;
    return lock;
}
std::mutex& hooksLock()
{
    static std::mutex lock;
    return lock;
}
std::mutex& logLock()
{
    static std::mutex lock;
    return lock;
}

struct Config
{
    std::string appcastUrl;
    std::string language;
    UpdaterConfig::CanShutdownHook canShutdown = nullptr;
    UpdaterConfig::ShutdownRequestHook shutdownRequest = nullptr;
};
Config& config()
{
    static Config c;
    return c;
}

void (*logObserver)(const std::string&) = nullptr;

constexpr std::size_t maxValueBytes = 1024; // the terminating NUL of the stored text included
// The file holds a handful of short values; a larger one is not ours and is not loaded.
constexpr std::size_t maxSettingsFileBytes = 64 * 1024;

/** One line of the file, its bytes without the line feed. A line that is not a setting (a comment,
    a line without a name, one that is not text) is no entry and goes back into the file unchanged
    at every rewrite: the file is the user's, and may be shared with another version of the program. */
struct Line
{
    std::string bytes;
    bool isEntry = false;
    std::string name, value;
};
using Lines = std::vector<Line>;

Line entryLine(const std::string& name, const std::string& value)
{
    return Line{name + "=" + value, true, name, value};
}

bool stopRequestedHere();

/** The file open for reading (close-on-exec, so no program started meanwhile inherits it), or -1
    with errno set. A lease another process holds on it is waited for until the holder lets go (the
    kernel takes it from one that keeps it too long), and only while nobody asks the thread to stop:
    the window that closes joins it. */
int openForReading(const std::string& path)
{
    const platform::LeaseWaiting eachTryOnly(false);
    for (;;)
    {
        const int descriptor = platform::openWaitingOnlyForLease(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor >= 0 || errno != EWOULDBLOCK)
            return descriptor;
        if (stopRequestedHere())
            throw Thread::TerminateThreadException{};
        ::usleep(10 * 1000);
    }
}

/** False when the file does not exist; throws when it exists but cannot be read. */
bool readLines(const std::string& path, Lines& lines)
{
    lines.clear();
    const int descriptor = openForReading(path);
    std::FILE* file = descriptor >= 0 ? ::fdopen(descriptor, "rb") : nullptr;
    if (file == nullptr)
    {
        const int error = errno;
        if (descriptor >= 0)
            ::close(descriptor);
        if (error == ENOENT || error == ENOTDIR)
            return false;
        throw SystemError("Cannot read settings from registry", error);
    }
    std::string text;
    char buffer[4096];
    size_t got = 0;
    bool tooLarge = false;
    while (!tooLarge && (got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
    {
        tooLarge = text.size() + got > maxSettingsFileBytes;
        if (!tooLarge)
            text.append(buffer, got);
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (tooLarge)
        throw SystemError("Cannot read settings from registry", EFBIG);
    if (failed)
        throw SystemError("Cannot read settings from registry", EIO);
    std::istringstream stream(text);
    std::string bytes;
    while (std::getline(stream, bytes))
    {
        Line line;
        line.bytes = bytes;
        std::string content = bytes;
        if (!content.empty() && content.back() == '\r')
            content.pop_back();
        const auto equals = content.find('=');
        // Every name and value becomes text somewhere: an entry that is not text is no setting.
        line.isEntry =
            equals != std::string::npos && equals != 0 && platform::isValidUtf8(content.data(), content.size());
        if (line.isEntry)
        {
            line.name = content.substr(0, equals);
            line.value = content.substr(equals + 1);
        }
        lines.push_back(std::move(line));
    }
    return true;
}

const std::string* findEntry(const Lines& lines, const std::string& name)
{
    for (const auto& line : lines)
        if (line.isEntry && line.name == name)
            return &line.value;
    return nullptr;
}

std::vector<std::string> systemConfigFolders()
{
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    std::string list = (dirs != nullptr && *dirs != 0) ? dirs : "/etc/xdg";
    std::vector<std::string> folders;
    std::istringstream parts(list);
    std::string part;
    while (std::getline(parts, part, ':'))
        if (!part.empty() && part.front() == '/')
            folders.push_back(part);
    return folders;
}

/** True when whoever runs this thread asked it to stop: the update checker's own threads, and the
    application's framework threads that the component stops and joins when it closes. */
bool stopRequestedHere()
{
    return Thread::CurrentThreadStopRequested() || juce::Thread::currentThreadShouldExit();
}

std::string lastOddLockReport; // under the settings lock

/** Opens the lock file when it is a plain file of this user, creating it when missing; -1 when the
    path holds anything else, with what it is in `odd`. */
int openOwnLockFile(const std::string& path, std::string& odd)
{
    // O_NOFOLLOW: a link planted here must not make us create or lock a file elsewhere.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    struct stat info;
    const bool opened = fd >= 0 && ::fstat(fd, &info) == 0;
    if (opened && S_ISREG(info.st_mode) && info.st_uid == ::geteuid())
        return fd;
    const int error = errno;
    if (fd >= 0)
        ::close(fd);
    if (!opened && ::lstat(path.c_str(), &info) != 0)
        odd = "not to be opened (" + systemText(error) + ")";
    else if (S_ISLNK(info.st_mode))
        odd = "a link";
    else if (S_ISDIR(info.st_mode))
        odd = "a folder";
    else if (info.st_uid != ::geteuid())
        odd = "a file of user " + std::to_string(info.st_uid);
    else if (!S_ISREG(info.st_mode))
        odd = "not a plain file";
    else
        odd = "not to be opened (" + systemText(error) + ")";
    return -1;
}

/** Holds the lock file beside the user's file for a read-modify-write: each start of the program
    (a second start, a start by the plug-in) is a process of its own, and a rewrite made from what
    another process was replacing would drop that process's value. */
class FileWriteLock
{
public:
    /** Creates the folder and the lock file as needed and waits for the lock, 10 s at most (a
        writer holds it for one rewrite; one that stopped must not stop this one); throws with
        `failureText` when it cannot be had, and TerminateThreadException when the calling thread
        is asked to stop meanwhile (the program is closing). A lock path that holds something else
        (a link, a folder, another user's file) is replaced; when it cannot be, the settings folder
        itself is locked instead. Either is logged once. */
    explicit FileWriteLock(const char* failureText)
    {
        const juce::File target(UpdaterSettings::UserFilePath());
        if (!platform::makeFolders(target.getParentDirectory()).wasOk())
            throw SystemError(failureText);
        const std::string folder = target.getParentDirectory().getFullPathName().toStdString();
        const std::string path = target.getFullPathName().toStdString() + ".lock";
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            mDescriptor = openLock(folder, path, failureText);
            lockOrThrow(failureText);
            if (!mLockFile || platform::isSameFile(mDescriptor, AT_FDCWD, path))
                return;
            ::close(mDescriptor); // replaced while we waited: lock the new one
            mDescriptor = -1;
        }
        throw SystemError(failureText, EAGAIN);
    }
    ~FileWriteLock()
    {
        if (mDescriptor >= 0)
            ::close(mDescriptor); // closing releases the lock
    }
    FileWriteLock(const FileWriteLock&) = delete;
    FileWriteLock& operator=(const FileWriteLock&) = delete;

private:
    int openLock(const std::string& folder, const std::string& path, const char* failureText)
    {
        std::string odd;
        int fd = openOwnLockFile(path, odd);
        if (fd >= 0)
            return fd;
        // Nothing of the program makes anything but a plain file here: what is there instead is
        // stale (left by a run as another user, or planted) and would fail every write. It is
        // looked at again first, as another process of ours may have mended it meanwhile.
        struct stat info;
        const bool stillOdd =
            ::lstat(path.c_str(), &info) == 0 && !(S_ISREG(info.st_mode) && info.st_uid == ::geteuid());
        const bool removed = stillOdd && (S_ISDIR(info.st_mode) ? ::rmdir(path.c_str()) : ::unlink(path.c_str())) == 0;
        const int removeError = errno;
        std::string again;
        if ((removed || !stillOdd) && (fd = openOwnLockFile(path, again)) >= 0)
        {
            if (removed)
                reportOnce("The settings lock " + path + " was " + odd + ": replaced by a new one");
            return fd;
        }
        mLockFile = false;
        fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            throw SystemError(failureText);
        reportOnce("The settings lock " + path + " is " + odd + " and cannot be replaced (" +
                   systemText(removed ? EEXIST : removeError) + "): the settings folder is locked instead");
        return fd;
    }

    void lockOrThrow(const char* failureText)
    {
        int locked = -1;
        for (int tries = 0; tries < 1000 && (locked = ::flock(mDescriptor, LOCK_EX | LOCK_NB)) != 0; ++tries)
        {
            if (errno != EWOULDBLOCK && errno != EINTR)
                break;
            if (stopRequestedHere())
            {
                ::close(mDescriptor);
                mDescriptor = -1;
                throw Thread::TerminateThreadException{};
            }
            ::usleep(10 * 1000);
        }
        if (locked != 0)
        {
            const int error = errno;
            ::close(mDescriptor);
            mDescriptor = -1;
            throw SystemError(failureText, error);
        }
    }

    /** Each write meets the same odd lock until it is mended: one line for it, not one per write. */
    static void reportOnce(const std::string& text)
    {
        if (text == lastOddLockReport)
            return;
        lastOddLockReport = text;
        logUpdaterError(text);
    }

    int mDescriptor = -1;
    bool mLockFile = true;
};

/** Writes the lines to a temporary file beside the user's file and renames it over the file. */
void rewriteUserFile(const Lines& lines, const char* failureText)
{
    const juce::File target(UpdaterSettings::UserFilePath());
    std::string text;
    for (const auto& line : lines)
        text += line.bytes + "\n";
    platform::KeptFileWriter file(target.getFullPathName().toStdString(), 0600);
    file.write(text.data(), text.size());
    const auto outcome = file.commit();
    if (!outcome.succeeded())
        throw SystemError(failureText, outcome.error);
}
} // namespace

SystemError::SystemError(const std::string& text) : SystemError(text, errno)
{
}

SystemError::SystemError(const std::string& text, int errorNumber)
    : std::runtime_error(text.empty() ? systemText(errorNumber) : text + ": " + systemText(errorNumber))
{
}

void logUpdaterError(const std::string& text)
{
    std::lock_guard<std::mutex> hold(logLock());
    std::fprintf(stderr, "Updater: %s\n", text.c_str());
    if (logObserver != nullptr)
        logObserver(text);
}

void logCurrentUpdaterError()
{
    try
    {
        throw;
    }
    catch (const Thread::TerminateThreadException&)
    {
        // Asked to stop: no failure to tell.
    }
    catch (const std::exception& error)
    {
        logUpdaterError(error.what());
    }
    catch (...)
    {
        logUpdaterError("Unknown error.");
    }
}

void setUpdaterLogObserver(void (*observer)(const std::string&))
{
    std::lock_guard<std::mutex> hold(logLock());
    logObserver = observer;
}

namespace VersionInfo
{
std::string ProductName()
{
    return "Tamsor";
}
std::string CompanyName()
{
    return "Halvane";
}
std::string ProductVersion()
{
    return "1.1.7";
}
} // namespace VersionInfo

namespace UpdaterConfig
{
void setAppcastUrl(const std::string& url)
{
    std::lock_guard<std::mutex> hold(configLock());
    config().appcastUrl = url;
}
std::string AppcastUrl()
{
    std::lock_guard<std::mutex> hold(configLock());
    if (config().appcastUrl.empty())
    {
        // The program's own resource, read once; this product carries none, so it must be set.
        int size = 0;
        const auto* data = static_cast<const char*>(getNamedResource("FeedURL", size));
        if (data == nullptr || size <= 0)
            throw SystemError("Failed to get resource \"FeedURL\" (type \"APPCAST\")", ENOENT);
        std::string text(data, (size_t)size);
        if (text.back() == '\0')
            text.pop_back();
        config().appcastUrl = text;
    }
    return config().appcastUrl;
}
void setLanguage(const std::string& localeName)
{
    std::lock_guard<std::mutex> hold(configLock());
    config().language = localeName;
}
std::string language()
{
    std::lock_guard<std::mutex> hold(configLock());
    return config().language;
}
void setCanShutdownHook(CanShutdownHook hook)
{
    std::lock_guard<std::mutex> hold(hooksLock());
    config().canShutdown = hook;
}
void setShutdownRequestHook(ShutdownRequestHook hook)
{
    std::lock_guard<std::mutex> hold(hooksLock());
    config().shutdownRequest = hook;
}
bool askCanShutdown()
{
    std::lock_guard<std::mutex> hold(hooksLock());
    return config().canShutdown == nullptr || config().canShutdown() != 0;
}
void requestShutdown()
{
    std::lock_guard<std::mutex> hold(hooksLock());
    if (config().shutdownRequest != nullptr)
        config().shutdownRequest();
}
} // namespace UpdaterConfig

namespace UpdaterSettings
{
std::string RelativePath()
{
    const auto company = VersionInfo::CompanyName();
    return (company.empty() ? "" : company + "/") + VersionInfo::ProductName() + "/Updater.conf";
}

std::string UserFilePath()
{
    return platform::roamingAppDataFolder().getChildFile(RelativePath()).getFullPathName().toStdString();
}

std::optional<std::string> ReadValue(const std::string& name)
{
    std::lock_guard<std::mutex> hold(settingsLock());
    std::vector<std::string> files{UserFilePath()};
    for (const auto& folder : systemConfigFolders())
        files.push_back(folder + "/" + RelativePath());
    Lines lines;
    for (const auto& path : files)
    {
        if (!readLines(path, lines))
            continue;
        if (const auto* value = findEntry(lines, name))
        {
            if (value->size() + 1 > maxValueBytes)
                throw SystemError("Cannot read settings from registry", EMSGSIZE);
            return *value;
        }
    }
    return std::nullopt;
}

std::optional<int> ReadInt(const std::string& name)
{
    const auto text = ReadValue(name);
    if (!text)
        return std::nullopt;
    std::istringstream stream(*text);
    int value = 0;
    if (!(stream >> value))
        return std::nullopt;
    return value;
}

std::optional<std::int64_t> ReadTime(const std::string& name)
{
    const auto text = ReadValue(name);
    if (!text)
        return std::nullopt;
    std::istringstream stream(*text);
    std::int64_t value = 0;
    if (!(stream >> value))
        return std::nullopt;
    return value;
}

std::optional<bool> ReadBool(const std::string& name)
{
    const auto text = ReadValue(name);
    if (!text || (*text != "0" && *text != "1"))
        return std::nullopt;
    return *text == "1";
}

void WriteValue(const std::string& name, const std::string& value)
{
    if (name.empty() || name.find_first_of("=\r\n") != std::string::npos ||
        value.find_first_of("\r\n") != std::string::npos)
        throw SystemError("Cannot write settings to registry", EINVAL);
    std::lock_guard<std::mutex> hold(settingsLock());
    const FileWriteLock otherProcesses("Cannot write settings to registry");
    Lines lines;
    try
    {
        readLines(UserFilePath(), lines);
    }
    catch (const std::exception&)
    {
        throw SystemError("Cannot write settings to registry");
    }
    bool replaced = false;
    for (auto& line : lines)
        if (line.isEntry && line.name == name)
        {
            line = entryLine(name, value);
            replaced = true;
        }
    if (!replaced)
        lines.push_back(entryLine(name, value));
    rewriteUserFile(lines, "Cannot write settings to registry");
}

void WriteValue(const std::string& name, std::int64_t value)
{
    WriteValue(name, std::to_string(value));
}

void WriteBool(const std::string& name, bool value)
{
    WriteValue(name, std::string(value ? "1" : "0"));
}

void DeleteValue(const std::string& name)
{
    std::lock_guard<std::mutex> hold(settingsLock());
    // No file, no value: nothing to lock for (the lock would make the folder).
    if (!juce::File(UserFilePath()).exists())
        return;
    const FileWriteLock otherProcesses("Cannot delete settings from registry");
    Lines lines;
    try
    {
        if (!readLines(UserFilePath(), lines))
            return;
    }
    catch (const std::exception&)
    {
        throw SystemError("Cannot delete settings from registry");
    }
    Lines kept;
    for (auto& line : lines)
        if (!line.isEntry || line.name != name)
            kept.push_back(std::move(line));
    if (kept.size() != lines.size())
        rewriteUserFile(kept, "Cannot delete settings from registry");
}
} // namespace UpdaterSettings
} // namespace updater
