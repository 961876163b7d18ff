/*
 * Reads an update feed with Expat and picks the item that suits this system, and also orders
 * version strings. parseAppcastText() runs the parser, whose three callbacks share one ParseState:
 * start tags open items and raise counters, text goes to the field whose counter is raised, and
 * end tags lower the counters again. Parsing stops at the first item that matches, so the order of
 * items in the feed decides, not their version numbers. Minimum system versions are compared with
 * the kernel release as three numbers, while CompareVersionStrings() uses its own finer rules for
 * text such as "1.0b2".
 */
#include "services/updater/Appcast.h"

#include <expat.h>
#include <sys/utsname.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace updater
{
namespace
{
// Expat reports a namespaced name as the namespace, the separator and the local name joined. The
// "#" must therefore be the same character that is given to XML_ParserCreateNS, or none of these
// names would match.
const std::string ns = std::string(appcastNamespace) + "#";
const std::string nsReleaseNotesLink = ns + "releaseNotesLink";
const std::string nsVersion = ns + "version";
const std::string nsShortVersion = ns + "shortVersionString";
const std::string nsMinimumSystemVersion = ns + "minimumSystemVersion";
const std::string nsOs = ns + "os";
const std::string nsInstallerArguments = ns + "installerArguments";

struct ParseState
{
    // Kept so that onEnd() can stop the parse from inside a callback.
    XML_Parser parser = nullptr;
    // How many elements of each kind are open at the moment; onText() reads any value but zero as
    // being inside one.
    int inChannel = 0, inItem = 0, inReleaseNotesLink = 0, inTitle = 0, inDescription = 0, inLink = 0, inVersion = 0,
        inShortVersion = 0, inMinimumSystemVersion = 0;
    std::vector<AppcastItem> items;
};

void XMLCALL onStart(void* user, const XML_Char* nameText, const XML_Char** attributes)
{
    auto& state = *static_cast<ParseState*>(user);
    const std::string name = nameText;
    if (name == "channel")
    {
        ++state.inChannel;
        return;
    }
    if (name == "item")
    {
        if (state.inChannel > 0)
        {
            ++state.inItem;
            state.items.emplace_back();
        }
        return;
    }
    // Outside an item nothing is recorded, which keeps the channel's own title, link and
    // description out of the items.
    if (state.inItem == 0 || state.items.empty())
        return;
    if (name == nsReleaseNotesLink)
        ++state.inReleaseNotesLink;
    else if (name == "title")
        ++state.inTitle;
    else if (name == "description")
        ++state.inDescription;
    else if (name == "link")
        ++state.inLink;
    else if (name == nsVersion)
        ++state.inVersion;
    else if (name == nsShortVersion)
        ++state.inShortVersion;
    else if (name == nsMinimumSystemVersion)
        ++state.inMinimumSystemVersion;
    else if (name == "enclosure")
    {
        auto& item = state.items.back();
        // Expat passes attributes as name, value, name, value and a closing null, hence the step
        // of two. Values arrive whole and are assigned, so a later enclosure in the same item
        // replaces what an earlier one set.
        for (int i = 0; attributes[i] != nullptr; i += 2)
        {
            const std::string attribute = attributes[i];
            const char* value = attributes[i + 1];
            if (attribute == "url")
                item.downloadUrl = value;
            else if (attribute == nsVersion)
                item.version = value;
            else if (attribute == nsShortVersion)
                item.shortVersion = value;
            else if (attribute == nsOs)
                item.os = value;
            else if (attribute == nsInstallerArguments)
                item.installerArguments = value;
            else if (attribute == "length")
                item.length = value;
        }
    }
}

void XMLCALL onText(void* user, const XML_Char* text, int length)
{
    auto& state = *static_cast<ParseState*>(user);
    if (state.items.empty())
        return;
    auto& item = state.items.back();
    std::string* field = nullptr;
    if (state.inReleaseNotesLink)
        field = &item.releaseNotesUrl;
    else if (state.inTitle)
        field = &item.title;
    else if (state.inDescription)
        field = &item.description;
    else if (state.inLink)
        field = &item.webPageUrl;
    else if (state.inVersion)
        field = &item.version;
    else if (state.inShortVersion)
        field = &item.shortVersion;
    else if (state.inMinimumSystemVersion)
        field = &item.minimumOsVersion;
    // Expat may deliver one element's text in several pieces, for example around an entity or a
    // line break. Assigning instead of appending would keep only the last piece.
    if (field != nullptr)
        field->append(text, (size_t)length);
}

void XMLCALL onEnd(void* user, const XML_Char* nameText)
{
    auto& state = *static_cast<ParseState*>(user);
    const std::string name = nameText;
    // These counters are raised only inside an item, so they may be lowered only there. Without
    // this test the channel's own title would take inTitle to -1, which onText() would read as
    // being inside a title.
    if (state.inItem > 0)
    {
        if (name == nsReleaseNotesLink)
        {
            --state.inReleaseNotesLink;
            return;
        }
        if (name == "title")
        {
            --state.inTitle;
            return;
        }
        if (name == "description")
        {
            --state.inDescription;
            return;
        }
        if (name == nsMinimumSystemVersion)
        {
            --state.inMinimumSystemVersion;
            return;
        }
    }
    if (name == "link" && state.inLink > 0)
        --state.inLink;
    else if (name == nsVersion && state.inVersion > 0)
        --state.inVersion;
    else if (name == nsShortVersion && state.inShortVersion > 0)
        --state.inShortVersion;
    else if (name == "item" && state.inChannel > 0)
    {
        --state.inItem;
        // The item is complete at its end tag, so its system requirements can be judged now. On a
        // match the rest of the feed is not read, and errors further on go unnoticed.
        if (!state.items.empty() && itemMatchesThisSystem(state.items.back()))
            XML_StopParser(state.parser, XML_TRUE);
    }
    else if (name == "channel")
    {
        --state.inChannel;
        // Reading ends with the first channel. XML_TRUE makes the stop a suspension, which
        // XML_Parse reports as XML_STATUS_SUSPENDED; with XML_FALSE it would return an error and
        // parseAppcastText() would throw.
        XML_StopParser(state.parser, XML_TRUE);
    }
}

enum class ByteClass
{
    separator,
    digit,
    other
};

ByteClass classOf(char c)
{
    if (c == '.')
        return ByteClass::separator;
    if (c >= '0' && c <= '9')
        return ByteClass::digit;
    return ByteClass::other;
}

// Cuts the text where the byte class changes, and makes every dot a part of its own: "1.10b2"
// becomes "1", ".", "10", "b", "2", and ".." becomes two parts. No part is ever empty, so callers
// may read its first byte to learn its class.
std::vector<std::string> splitVersionString(const std::string& text)
{
    std::vector<std::string> parts;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (i == 0 || classOf(text[i]) != classOf(text[i - 1]) || classOf(text[i - 1]) == ByteClass::separator)
            parts.emplace_back(1, text[i]);
        else
            parts.back() += text[i];
    }
    return parts;
}

/** Compares two digit runs by value at any length: leading zeros dropped, then the longer run is
    larger, then bytewise. */
int compareDigitRuns(const std::string& a, const std::string& b)
{
    const auto strip = [](const std::string& s)
    {
        const auto first = s.find_first_not_of('0');
        // A run of zeros only becomes empty, so "0" and "000" compare equal.
        return first == std::string::npos ? std::string() : s.substr(first);
    };
    const auto x = strip(a), y = strip(b);
    // Without leading zeros, more digits mean a larger number: "007" against "10" is one digit
    // against two, so it is smaller. Nothing is converted to an integer, so long build numbers
    // cannot overflow.
    if (x.size() != y.size())
        return x.size() < y.size() ? -1 : 1;
    const int c = x.compare(y);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

struct SystemVersion
{
    long major = 0, minor = 0, patch = 0;
};

/** Reads up to three dot-separated leading numbers, as "%d.%d.%d" would. */
SystemVersion readSystemVersion(const std::string& text)
{
    SystemVersion v;
    long* fields[] = {&v.major, &v.minor, &v.patch};
    size_t at = 0;
    for (int f = 0; f < 3; ++f)
    {
        // Fields not reached stay 0: "5.x" reads as 5.0.0, and "6.8.0-45-generic" as 6.8.0 with
        // the rest ignored.
        if (at >= text.size() || text[at] < '0' || text[at] > '9')
            break;
        long value = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
        {
            // Further digits are skipped once the value has nine, so it never exceeds 999999999
            // and fits even a 32-bit long.
            if (value < 100000000)
                value = value * 10 + (text[at] - '0');
            ++at;
        }
        *fields[f] = value;
        if (at >= text.size() || text[at] != '.')
            break;
        ++at;
    }
    return v;
}
} // namespace

AppcastItem parseAppcastText(const std::string& feedText)
{
    ParseState state;
    state.parser = XML_ParserCreateNS(nullptr, '#');
    if (state.parser == nullptr)
        throw std::runtime_error("Failed to create XML parser.");
    XML_SetUserData(state.parser, &state);
    XML_SetElementHandler(state.parser, &onStart, &onEnd);
    XML_SetCharacterDataHandler(state.parser, &onText);
    const auto status = XML_Parse(state.parser, feedText.data(), (int)feedText.size(), XML_TRUE);
    if (status == XML_STATUS_ERROR)
    {
        // The message is fetched before the parser is freed because the error code lives in it.
        // The handle is a plain pointer, so it must be freed before the throw as well.
        const std::string message = XML_ErrorString(XML_GetErrorCode(state.parser));
        XML_ParserFree(state.parser);
        throw std::runtime_error("XML parser error: " + message);
    }
    XML_ParserFree(state.parser);

    // The first pass wants both the system version and the os to fit. The second drops the os
    // test, so an item without an os attribute can still be chosen. If neither finds one, the
    // result is an item with empty fields, which callers have to expect.
    for (const auto& item : state.items)
        if (itemMatchesThisSystem(item))
            return item;
    for (const auto& item : state.items)
        if (itemMinimumSystemMet(item))
            return item;
    return {};
}

// The first field that differs decides: a need of 5.15 is met by 6.1.0 because 6 is above 5,
// without looking at the minor numbers. An item that names no minimum is always accepted.
bool itemMinimumSystemMet(const AppcastItem& item, const std::string& release)
{
    if (item.minimumOsVersion.empty())
        return true;
    const auto need = readSystemVersion(item.minimumOsVersion);
    const auto have = readSystemVersion(release);
    if (have.major != need.major)
        return have.major > need.major;
    if (have.minor != need.minor)
        return have.minor > need.minor;
    return have.patch >= need.patch;
}

bool itemMinimumSystemMet(const AppcastItem& item)
{
    return itemMinimumSystemMet(item, kernelRelease());
}

bool itemMatchesThisSystem(const AppcastItem& item)
{
    return itemMinimumSystemMet(item) && (item.os == "linux" || item.os == "linux-x64");
}

std::string kernelRelease()
{
    utsname names{};
    // An empty release reads as 0.0.0, so after a failure an item asking for anything higher is
    // not met.
    if (::uname(&names) != 0)
        return {};
    return names.release;
}

// Negative when `a` is the older version, positive when it is the newer, zero when equal. Only the
// sign counts, since a memcmp result may be returned as it is.
int CompareVersionStrings(const std::string& a, const std::string& b)
{
    const auto partsA = splitVersionString(a), partsB = splitVersionString(b);
    const size_t common = std::min(partsA.size(), partsB.size());
    for (size_t i = 0; i < common; ++i)
    {
        const auto classA = classOf(partsA[i][0]), classB = classOf(partsB[i][0]);
        if (classA != classB)
        {
            // Text ranks below a digit or a dot, so "1.b" is older than "1.2". Between the other
            // two the digit is newer: "1.2" beats "1..".
            if (classA == ByteClass::other)
                return -1;
            if (classB == ByteClass::other)
                return 1;
            return classA == ByteClass::digit ? 1 : -1;
        }
        if (classA == ByteClass::other)
        {
            const size_t shorter = std::min(partsA[i].size(), partsB[i].size());
            // Text parts compare bytewise, so case matters and "beta" comes before "rc". When one
            // is the start of the other, the shorter is older: "b" before "beta".
            int c = std::memcmp(partsA[i].data(), partsB[i].data(), shorter);
            if (c == 0 && partsA[i].size() != partsB[i].size())
                c = partsA[i].size() < partsB[i].size() ? -1 : 1;
            if (c != 0)
                return c;
        }
        else if (classA == ByteClass::digit)
        {
            if (const int c = compareDigitRuns(partsA[i], partsB[i]))
                return c;
        }
    }
    if (partsA.size() == partsB.size())
        return 0;
    // All shared parts are equal, so the first extra part decides. Text there marks an earlier
    // version: "1.0b1" and "1.0-1" are older than "1.0". A dot or digit marks a later one, so
    // "1.0.1" is newer than "1.0", and so is "1.0.0".
    if (partsA.size() > partsB.size())
        return classOf(partsA[common][0]) == ByteClass::other ? -1 : 1;
    // The same rule with the sides swapped, so "1.0" against "1.0b1" gives 1.
    return classOf(partsB[common][0]) == ByteClass::other ? 1 : -1;
}
} // namespace updater
