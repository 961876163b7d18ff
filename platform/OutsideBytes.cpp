/*
 * Turns raw bytes into framework strings and files, and framework files back into the bytes the
 * system knows. A path goes through fileFromOutside, which makes it absolute and either passes it
 * on as UTF-8 or has makeAlias place a symbolic link for it. pathBytesOf goes the other way by
 * recognising the link's place and reading its target; the functions that find a folder, propose a
 * place or replace a file build on it. No table is kept in memory: the links on disk are the only
 * record, so both directions must agree on the alias folder and its layout.
 */
#include "platform/OutsideBytes.h"

#include "platform/Utf8Text.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace platform
{
namespace
{
// Stops at one character, so "/" and "//" both give "/" and not an empty string.
std::string pathWithoutEndSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string aliasFolderBytes()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/' && isValidUtf8(runtime, std::strlen(runtime)))
        return pathWithoutEndSlashes(runtime) + "/Tamsor-names";
    return "/tmp/Tamsor-names-" + std::to_string((unsigned)getuid());
}

/** A folder of ours: made when missing, and refused unless it is a real folder that only we may
    enter (another user could have made it first in a shared /tmp). */
bool ensurePrivateFolder(const std::string& path)
{
    // An existing entry passes this line and is judged below. mkdir makes one level only, so
    // callers go from the root folder down.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info
    {
    };
    // lstat, not stat: a link put in the folder's place is refused instead of followed.
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() &&
           (info.st_mode & 077) == 0;
}

std::string hexOfHash(const std::string& bytes)
{
    uint64_t hash = 0xcbf29ce484222325ull; // FNV-1a
    for (unsigned char c : bytes)
        hash = (hash ^ c) * 0x100000001b3ull;
    static const char digits[] = "0123456789abcdef";
    // Filled from the last digit back, leading zeros kept: pathBytesOf counts on exactly 16 digits
    // to find the end of the hash.
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i, hash >>= 4)
        text[(size_t)i] = digits[hash & 15];
    return text;
}

/** The last part of the path with every byte that starts no UTF-8 sequence read as Latin-1. */
std::string readableName(const std::string& path)
{
    const auto trimmed = pathWithoutEndSlashes(path);
    const auto slash = trimmed.find_last_of('/');
    const auto last = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    std::string name;
    const auto* p = reinterpret_cast<const uint8_t*>(last.data());
    const auto* const end = p + last.size();
    while (p < end)
    {
        const size_t sequence = *p == 0 ? 0 : utf8SequenceLength(p, end);
        if (sequence == 0)
        {
            // Two-byte UTF-8 of the byte's value: 0xE0 gives 0xC0 | 3 = 0xC3 and 0x80 | 0x20 =
            // 0xA0, which is "à".
            name += char(0xc0 | (*p >> 6));
            name += char(0x80 | (*p & 0x3f));
            ++p;
            continue;
        }
        name.append(reinterpret_cast<const char*>(p), sequence);
        p += sequence;
    }
    // None of these can name a link inside the hash folder; the path "/" leaves an empty name.
    if (name.empty() || name == "." || name == "..")
        return "file";
    return name;
}

std::string readLink(const std::string& link)
{
    std::string target(PATH_MAX, '\0');
    const auto length = ::readlink(link.c_str(), target.data(), target.size());
    // readlink cuts a long target without an error, so a full buffer counts as a failure.
    if (length <= 0 || (size_t)length >= target.size())
        return {};
    target.resize((size_t)length);
    return target;
}

/** The alias of an absolute path: <alias folder>/<hash of the bytes>/<readable name>. */
std::string makeAlias(const std::string& absolute)
{
    const auto root = aliasFolderBytes();
    const auto folder = root + "/" + hexOfHash(absolute);
    if (!ensurePrivateFolder(root) || !ensurePrivateFolder(folder))
        return {};
    const auto link = folder + "/" + readableName(absolute);
    if (readLink(link) == absolute)
        return link;
    // Made under another name and renamed into place, so a second start that shares the alias never
    // sees it missing.
    static std::atomic<unsigned> counter{0};
    const auto fresh = folder + "/.new-" + std::to_string((long)getpid()) + "-" + std::to_string(counter++);
    ::unlink(fresh.c_str());
    if (::symlink(absolute.c_str(), fresh.c_str()) != 0)
        return {};
    if (::rename(fresh.c_str(), link.c_str()) != 0)
    {
        ::unlink(fresh.c_str());
        return {};
    }
    return link;
}

juce::File fileOfUtf8(const std::string& bytes)
{
    return juce::File(juce::String::fromUTF8(bytes.data(), (int)bytes.size()));
}
} // namespace

std::optional<juce::String> textFromOutside(const char* bytes, size_t length)
{
    // fromUTF8 takes its length as an int, hence the bound before the cast below.
    if (bytes == nullptr || length >= (size_t)INT_MAX || !isValidUtf8(bytes, length))
        return std::nullopt;
    if (length == 0)
        return juce::String();
    return juce::String::fromUTF8(bytes, (int)length);
}

std::optional<juce::String> textFromOutside(const char* zeroTerminated)
{
    if (zeroTerminated == nullptr)
        return std::nullopt;
    return textFromOutside(zeroTerminated, std::strlen(zeroTerminated));
}

juce::File fileFromOutside(const std::string& pathBytes, const std::string& workingFolder)
{
    // A zero byte would end the path early in the system calls, which would then reach another
    // file.
    if (pathBytes.empty() || pathBytes.find('\0') != std::string::npos)
        return {};
    std::string absolute = pathBytes;
    if (absolute.front() != '/')
    {
        const auto base = workingFolder.empty() ? workingFolderBytes() : workingFolder;
        if (base.empty() || base.front() != '/')
            return {};
        absolute = pathWithoutEndSlashes(base) + "/" + absolute;
    }
    // PATH_MAX counts the terminating zero, so a path of that length is already too long.
    if (absolute.size() >= PATH_MAX)
        return {};
    // The whole absolute path is checked: a plain name under a folder that is not UTF-8 needs an
    // alias too.
    if (isValidUtf8(absolute.data(), absolute.size()))
        return fileOfUtf8(absolute);
    const auto alias = makeAlias(absolute);
    return alias.empty() ? juce::File() : fileOfUtf8(alias);
}

std::string pathBytesOf(const juce::File& file)
{
    const std::string path = file.getFullPathName().toStdString();
    const std::string root = aliasFolderBytes() + "/";
    if (path.compare(0, root.size(), root) != 0)
        return path;
    // <root><16 hex digits>/<alias>[/<rest>]
    const auto hashEnd = root.size() + 16;
    // The alias folder itself and a bare hash folder stand for no other path and come back
    // unchanged.
    if (path.size() <= hashEnd + 1 || path[hashEnd] != '/')
        return path;
    const auto nameEnd = path.find('/', hashEnd + 1);
    const auto link = path.substr(0, nameEnd);
    struct stat info
    {
    };
    if (::lstat(link.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return path;
    const auto target = readLink(link);
    if (target.empty())
        return path;
    // With an alias of the folder "/card/voil\xE0", the path "<alias>/a.jpg" gives
    // "/card/voil\xE0/a.jpg".
    return nameEnd == std::string::npos ? target : target + path.substr(nameEnd);
}

juce::File reachableFolderOf(const juce::File& file)
{
    const auto bytes = pathBytesOf(file);
    if (bytes == file.getFullPathName().toStdString())
        return file.getParentDirectory();
    const auto slash = bytes.find_last_of('/');
    // A file directly under the root, such as "/voil\xE0.jpg", has its slash at 0; cutting there
    // would leave an empty path.
    return fileFromOutside(slash == 0 || slash == std::string::npos ? std::string("/") : bytes.substr(0, slash));
}

juce::File besideOriginalOf(const juce::File& file)
{
    if (pathBytesOf(file) == file.getFullPathName().toStdString())
        return file;
    const auto folder = reachableFolderOf(file);
    return folder == juce::File() ? file : folder.getChildFile(file.getFileName());
}

ReplaceOutcome replaceFileWith(const juce::File& temporary, const juce::File& target)
{
    // Only the target is resolved: a rename onto the alias would replace the link and leave the
    // file it stands for untouched.
    return replaceFileDurably(temporary.getFullPathName().toStdString(), pathBytesOf(target));
}

juce::File aliasFolder()
{
    return fileOfUtf8(aliasFolderBytes());
}

std::string workingFolderBytes()
{
    std::string buffer(PATH_MAX, '\0');
    while (::getcwd(buffer.data(), buffer.size()) == nullptr)
    {
        // ERANGE means the buffer was too small, so it doubles and tries again until it has passed
        // 1 MiB; any other error ends in an empty result.
        if (errno != ERANGE || buffer.size() > (1u << 20))
            return {};
        buffer.resize(buffer.size() * 2);
    }
    buffer.resize(std::strlen(buffer.c_str()));
    return buffer;
}

std::vector<std::string> folderEntryNames(const std::string& folderBytes)
{
    std::vector<std::string> names;
    DIR* folder = ::opendir(folderBytes.c_str());
    if (folder == nullptr)
        return names;
    while (const dirent* entry = ::readdir(folder))
    {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(folder);
    return names;
}
} // namespace platform
