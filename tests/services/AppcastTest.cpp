// The appcast feed: which item is chosen, how fields fill, malformed feeds, version order.
#include "services/updater/Appcast.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace updater;

namespace
{
// Wraps the items in one channel under a root that binds `prefix` to the appcast namespace, so the
// items' own names must carry that same prefix. The XML declaration with its line break is 39
// characters long, and the entity test below cuts it off by that number, so a change to one must
// be carried to the other.
std::string feed(const std::string& items, const std::string& prefix = "sparkle")
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\" xmlns:" + prefix + "=\"" +
           appcastNamespace + "\"><channel><title>Tamsor</title>" + items + "</channel></rss>";
}

// Builds an item whose title, download name and version all come from `version`. The sparkle:
// prefix is written out, so the item fits only a feed with the default prefix. `extra` follows the
// enclosure as further child elements, such as a minimum system version.
std::string item(const std::string& version, const std::string& os, const std::string& extra = "")
{
    return "<item><title>" + version + "</title><enclosure url=\"https://x/" + version + ".run\" sparkle:version=\"" +
           version + "\" sparkle:os=\"" + os + "\"/>" + extra + "</item>";
}
} // namespace

// An item for this system whose minimum is met wins; failing that, the first item of whatever
// system whose minimum is met. With 2.0 for windows before 1.9 for linux the result is 1.9. With
// 3.0 for macos before 2.0 for windows neither is for this system, so document order decides and
// gives 3.0. An empty system counts only in the second pass.
TEST(Appcast, ChoosesTheFirstItemForThisSystemElseTheFirstWhoseMinimumIsMet)
{
    struct Case
    {
        const char* what;
        std::string items;
        // Empty when no item is chosen: the parser then returns an item without a version and does
        // not throw.
        std::string chosenVersion;
    };
    // Far above real kernel releases, since the parser is given no kernel here and the outcome
    // must not depend on the machine running the test.
    const std::string tooNew = "<sparkle:minimumSystemVersion>999.0.0</sparkle:minimumSystemVersion>";
    const Case cases[] = {
        {"windows item before a linux one", item("2.0", "windows") + item("1.9", "linux"), "1.9"},
        {"linux-x64 counts", item("2.0", "windows-x86") + item("1.8", "linux-x64"), "1.8"},
        {"empty OS before linux", item("2.0", "") + item("1.9", "linux"), "1.9"},
        {"only an empty OS: second pass", item("2.0", ""), "2.0"},
        {"other OS without minimum: second pass", item("3.0", "macos") + item("2.0", "windows"), "3.0"},
        {"minimum too new rules out both passes", item("2.0", "linux", tooNew), ""},
        {"minimum too new, then an older fitting item", item("2.0", "linux", tooNew) + item("1.5", "linux"), "1.5"},
        {"linux-arm64 is another system", item("2.0", "linux-arm64", tooNew) + item("1.0", "windows", tooNew), ""},
        {"no items", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseAppcastText(feed(c.items)).version, c.chosenVersion) << c.what;
}

TEST(Appcast, ParsingStopsAfterTheMatchingItemAndAfterTheFirstChannel)
{
    // What follows a match is not read, not even a syntax error.
    EXPECT_EQ(parseAppcastText(feed(item("1.9", "linux") + "<broken")).version, "1.9");
    // The end of the first channel settles the choice, so its windows item, a mere fallback, wins
    // over the linux item that follows in the second.
    const std::string twoChannels = "<rss xmlns:sparkle=\"" + std::string(appcastNamespace) + "\"><channel>" +
                                    item("1.0", "windows") + "</channel><channel>" + item("2.0", "linux") +
                                    "</channel></rss>";
    EXPECT_EQ(parseAppcastText(twoChannels).version, "1.0");
    // Items outside a channel are not items.
    EXPECT_EQ(parseAppcastText("<rss xmlns:sparkle=\"" + std::string(appcastNamespace) + "\">" + item("1.0", "linux") +
                               "</rss>")
                  .version,
              "");
}

TEST(Appcast, FillsEveryFieldUnderAnyPrefixAndJoinsSplitText)
{
    // The entity in the description matters: an XML parser may deliver the text around it in
    // several pieces, and keeping just the last piece would lose "Fixes". The minimum of 2.6 is
    // low enough for current kernels to meet, so it does not rule the item out.
    const std::string extra = "<description>Fixes &amp; more</description><link>https://x/page</link>"
                              "<ns:releaseNotesLink>https://x/notes</ns:releaseNotesLink>"
                              "<ns:shortVersionString>2.0</ns:shortVersionString>"
                              "<ns:minimumSystemVersion>2.6</ns:minimumSystemVersion>";
    // The feed binds ns instead of sparkle to the same namespace address, so these fields fill
    // only if names are matched by namespace and not by the prefix's spelling. The url and length
    // attributes carry no prefix at all.
    const auto chosen = parseAppcastText(
        feed("<item><title>Tamsor 2</title><enclosure url=\"https://x/t.run\" ns:version=\"2.0.1\" ns:os=\"linux\" "
             "ns:installerArguments=\"--quiet --now\" length=\"9\"/>" +
                 extra + "</item>",
             "ns"));
    EXPECT_EQ(chosen.title, "Tamsor 2");
    EXPECT_EQ(chosen.downloadUrl, "https://x/t.run");
    EXPECT_EQ(chosen.version, "2.0.1");
    EXPECT_EQ(chosen.shortVersion, "2.0");
    EXPECT_EQ(chosen.os, "linux");
    EXPECT_EQ(chosen.installerArguments, "--quiet --now");
    EXPECT_EQ(chosen.length, "9");
    EXPECT_EQ(chosen.description, "Fixes & more");
    EXPECT_EQ(chosen.webPageUrl, "https://x/page");
    EXPECT_EQ(chosen.releaseNotesUrl, "https://x/notes");
    EXPECT_EQ(chosen.minimumOsVersion, "2.6");

    // Names of another namespace with the same local names are not appcast names.
    const auto foreign = parseAppcastText(
        "<rss xmlns:o=\"http://example.invalid/other\"><channel><item><enclosure o:version=\"9\" o:os=\"linux\"/>"
        "</item></channel></rss>");
    EXPECT_EQ(foreign.version, "");
    EXPECT_EQ(foreign.os, "");
}

// Both sources write the same field, but differently: the attribute replaces what is there, while
// the element's text is appended.
TEST(Appcast, VersionFromAttributeAndElementCombineInDocumentOrder)
{
    // The attribute sets "1.", then the element's text adds "2", which gives "1.2".
    const auto attributeFirst = parseAppcastText(feed(
        "<item><enclosure sparkle:version=\"1.\" sparkle:os=\"linux\"/><sparkle:version>2</sparkle:version></item>"));
    EXPECT_EQ(attributeFirst.version, "1.2");
    // The element's text gives "2" first, then the attribute overwrites it with "3.0"; appending
    // would have given "23.0".
    const auto elementFirst = parseAppcastText(feed(
        "<item><sparkle:version>2</sparkle:version><enclosure sparkle:version=\"3.0\" sparkle:os=\"linux\"/></item>"));
    EXPECT_EQ(elementFirst.version, "3.0");
}

TEST(Appcast, MalformedFeedsFailWithTheParsersText)
{
    struct Case
    {
        std::string text;
        std::string message;
    };
    // Empty text and text that ends inside open elements give the same message, because in both
    // the input runs out before the root is complete.
    const Case cases[] = {
        {"", "XML parser error: no element found"},
        {"<rss><channel><item>", "XML parser error: no element found"},
        {"<rss><channel></rss>", "XML parser error: mismatched tag"},
        {"<rss>\x01</rss>", "XML parser error: not well-formed (invalid token)"},
    };
    for (const auto& c : cases)
    {
        try
        {
            parseAppcastText(c.text);
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << "parsed: " << c.text;
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

TEST(Appcast, EntityExpansionBombFailsFast)
{
    // Each level holds ten references to the level below, so a12 stands for ten to the twelfth
    // copies of a0. Full expansion would exhaust time or memory, so the parser has to give up
    // early.
    std::string doctype = "<!DOCTYPE rss [<!ENTITY a0 \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\">";
    for (int level = 1; level <= 12; ++level)
    {
        const std::string previous = "&a" + std::to_string(level - 1) + ";";
        std::string value;
        for (int i = 0; i < 10; ++i)
            value += previous;
        doctype += "<!ENTITY a" + std::to_string(level) + " \"" + value + "\">";
    }
    doctype += "]>";
    try
    {
        // The cut applies to the feed alone and drops its XML declaration, which is allowed only
        // at the very start of a document; here the document type has to come before the root.
        parseAppcastText(doctype + feed("<item><title>&a12;</title></item>").substr(39));
        FAIL() << "the bomb was expanded";
    }
    catch (const std::runtime_error& error)
    {
        // Compares only the beginning of the message, so the XML library's own wording for the
        // refusal is left open.
        EXPECT_EQ(std::string(error.what()).rfind("XML parser error: ", 0), 0u) << error.what();
    }
}

TEST(Appcast, MinimumSystemVersionAgainstTheKernelRelease)
{
    struct Case
    {
        const char* minimum;
        const char* kernel;
        bool met;
    };
    // Numbers are compared from the left and the first difference decides: 5.15.2 is met by 6.1.0
    // although 15 is larger than 1, and 6.2 is not met by 6.1.99. A missing or non-numeric minimum
    // excludes nothing, but a kernel release that cannot be read fails a real minimum.
    const Case cases[] = {
        {"", "anything", true},     {"6.1", "6.1.0-18-amd64", true}, {"6.1.1", "6.1.0-18-amd64", false},
        {"5.15.2", "6.1.0", true},  {"6.2", "6.1.99", false},        {"6", "6.0.0", true},
        {"10.0.0", "6.1.0", false}, {"6.1.0", "garbage", false},     {"x", "6.1", true},
    };
    for (const auto& c : cases)
    {
        AppcastItem item;
        item.minimumOsVersion = c.minimum;
        EXPECT_EQ(itemMinimumSystemMet(item, c.kernel), c.met) << c.minimum << " on " << c.kernel;
    }
    // The release differs between machines, so the test asks only that there is one.
    EXPECT_FALSE(kernelRelease().empty());
}

TEST(Appcast, VersionComparison)
{
    struct Case
    {
        const char* a;
        const char* b;
        int sign;
    };
    // Digits compare as numbers of unlimited length: 1.10 is above 1.9, 1.01 equals 1.1, and
    // 18446744073709551616, one more than 64 bits can hold, must not wrap to zero. Trailing text
    // marks an earlier version, so 1.0-beta is below 1.0, while a further number marks a later
    // one, so 1.0.1 is above 1.0.
    const Case cases[] = {
        {"1.10", "1.9", 1},
        {"1.0", "1.0", 0},
        {"1.0a", "1.0b", -1},
        {"1.0", "1.0-beta", 1},
        {"1.a", "1.1", -1},
        {"", "1.0", -1},
        {"", "", 0},
        {"1.0b1", "1.0", -1},
        {"1.0.1", "1.0", 1},
        {"1.0", "1.0.1", -1},
        {"1..0", "1.0", -1},
        {"1.01", "1.1", 0},
        {"1.1.7", "1.1.7", 0},
        {"1.1.8", "1.1.7", 1},
        {"18446744073709551616.0", "18446744073709551615.0", 1},
        {"99999999999999999999", "100000000000000000000", -1},
        {"00000000000000000001", "1", 0},
        {"2.0 beta", "2.0", -1},
    };
    for (const auto& c : cases)
    {
        const int result = CompareVersionStrings(c.a, c.b);
        // Reduces the result to -1, 0 or 1, because only its sign matters. The swapped call below
        // must give the opposite sign, or sorting by this comparison would be inconsistent.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " vs " << c.b;
        const int mirrored = CompareVersionStrings(c.b, c.a);
        EXPECT_EQ((mirrored > 0) - (mirrored < 0), -c.sign) << c.b << " vs " << c.a;
    }
}
