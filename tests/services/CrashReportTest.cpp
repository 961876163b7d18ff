// The check for dumps of earlier runs and the report upload, against a server on 127.0.0.1.
#include "services/crash/CrashReport.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <juce_data_structures/juce_data_structures.h>

namespace
{
// Runs the check for crash dumps against a private configuration folder, a local HTTP server and a
// scripted prompt. Each fixture test places dump files, calls checkForCrashReports and compares
// three results: how often the prompt was asked, which uploads the server recorded and which names
// the list file holds. That list file carries state from one check to the next, so a second call
// within a test behaves like the next start of the program. The last test needs no fixture and
// checks the system description text alone.
const char* uploadPath = "/style/js/emailcrashvtwo.php";

// Application data in a folder of the test's own, a server to report to, and a prompt that
// answers as told and counts how often it was asked.
struct CrashReportFixture : ::testing::Test
{
    CrashReportFixture() : pointAt(server.hostAndPort())
    {
        // The value is copied into a string because the setenv below may invalidate the pointer
        // from getenv.
        if (const char* previous = std::getenv("XDG_CONFIG_HOME"))
            previousConfigHome = previous;
        setenv("XDG_CONFIG_HOME", scratch.file(".config").getFullPathName().toRawUTF8(), 1);
        server.setRoute(uploadPath, test_support::HttpRoute::answer(200, "ok"));
        // The prompt captures `this` and reads `answer` when it is called, so a test can change
        // the reply between two checks.
        services::setCrashReportPrompt(
            [this](const juce::String& title, const juce::String& message)
            {
                ++prompts;
                lastTitle = title;
                lastMessage = message;
                return answer;
            });
    }
    ~CrashReportFixture() override
    {
        // The installed prompt points at this fixture, so it has to go before the fixture does.
        services::setCrashReportPrompt({});
        // An unset and an empty variable both end up unset. The XDG rules treat the two alike, so
        // nothing changes for later tests.
        if (previousConfigHome.empty())
            unsetenv("XDG_CONFIG_HOME");
        else
            setenv("XDG_CONFIG_HOME", previousConfigHome.c_str(), 1);
    }

    // Creates missing parent folders, so a path such as "older/c-third.dmp" works, and overwrites
    // a file that is already there.
    juce::File addDump(const juce::String& relativePath, const juce::String& contents)
    {
        auto file = services::crashDumpFolder().getChildFile(relativePath);
        file.getParentDirectory().createDirectory();
        file.replaceWithText(contents);
        return file;
    }

    // Returns copies, filtered by path, so that other requests to the server do not disturb the
    // counts.
    std::vector<test_support::HttpRequestRecord> uploads() const
    {
        std::vector<test_support::HttpRequestRecord> found;
        for (const auto& request : server.requests())
            if (request.target == uploadPath)
                found.push_back(request);
        return found;
    }

    // Reads the list from disk on each call, so it shows what was really saved. A missing value
    // gives an empty list, and sorting makes the comparison independent of the stored order.
    juce::StringArray listedNames() const
    {
        juce::PropertiesFile settings(services::crashListFile(), {});
        juce::StringArray names;
        if (auto xml = settings.getXmlValue("crashDumpNames"))
            for (auto* entry : xml->getChildIterator())
                names.add(entry->getStringAttribute("name"));
        names.sort(false);
        return names;
    }

    test_support::TempFolder scratch;
    test_support::LocalHttpServer server;
    // Initialised from the server's address, so it has to stay declared after `server`: members
    // are constructed in declaration order.
    test_support::ScopedWebServer pointAt;
    std::string previousConfigHome;
    bool answer = true;
    int prompts = 0;
    juce::String lastTitle, lastMessage;
};
} // namespace

TEST_F(CrashReportFixture, SeveralNewDumpsGiveOnePromptAndSendTheFirst)
{
    // Added before a-first.dmp on purpose: the upload below must be a-first.dmp, so the order in
    // which the files were made does not decide.
    addDump("b-second.dmp", "second dump");
    addDump("a-first.dmp", "first dump");
    addDump("older/c-third.dmp", "in a sub-folder");
    services::checkForCrashReports("Tamsor");

    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(lastTitle, "Send Crash Report?");
    EXPECT_EQ(lastMessage, "We detected that a Halvane App crashed the last time it ran. Would you like to send the "
                           "crash report?");
    EXPECT_EQ(services::crashListFile(), scratch.file(".config/HalvaneCommon/Crashes.plist"));
    EXPECT_TRUE(services::crashListFile().existsAsFile());
    // All three names are listed although one file is sent, and the dump from the sub-folder
    // appears without its folder. The other two are therefore never offered again.
    EXPECT_EQ(listedNames(), juce::StringArray({"a-first.dmp", "b-second.dmp", "c-third.dmp"}));

    const auto sent = uploads();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    const auto& body = sent[0].body;
    EXPECT_NE(body.find("name=\"message\"\r\n\r\nTamsor\r\n"), std::string::npos);
    EXPECT_NE(body.find("name=\"filename\"\r\n\r\na-first.dmp\r\n"), std::string::npos);
    EXPECT_NE(body.find("name=\"sysinfo\"\r\n\r\nApp Architecture : "), std::string::npos);
    // Matching up to the "--" of the next boundary shows that the dump's bytes arrive whole, with
    // nothing added after them.
    EXPECT_NE(body.find("name=\"crashdump\"; filename=\"a-first.dmp\"\r\nContent-Type: text/plain\r\n"
                        "Content-Transfer-Encoding: binary\r\n\r\nfirst dump\r\n--"),
              std::string::npos);
    EXPECT_NE(sent[0].headerText.find("Connection : keep - alive\r\n"), std::string::npos);

    // Nothing new: no prompt, nothing sent.
    services::checkForCrashReports("Tamsor");
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(uploads().size(), 1u);
}

TEST_F(CrashReportFixture, CancelStillListsTheNewDumps)
{
    answer = false;
    addDump("one.dmp", "x");
    services::checkForCrashReports("Tamsor");
    EXPECT_EQ(prompts, 1);
    EXPECT_TRUE(uploads().empty());
    EXPECT_EQ(listedNames(), juce::StringArray({"one.dmp"}));
    // Agreeing now makes no difference: the name was listed when the prompt was refused, so the
    // dump is no longer new.
    answer = true;
    services::checkForCrashReports("Tamsor");
    EXPECT_EQ(prompts, 1);

    // A failed upload is not retried either.
    addDump("two.dmp", "y");
    server.setRoute(uploadPath, test_support::HttpRoute::answer(500, "broken"));
    services::checkForCrashReports("Tamsor");
    services::checkForCrashReports("Tamsor");
    // One prompt for one.dmp and one for two.dmp. The single recorded upload is the request
    // answered with 500; the second check did not send it again.
    EXPECT_EQ(prompts, 2);
    EXPECT_EQ(uploads().size(), 1u);
}

TEST_F(CrashReportFixture, OversizedFilesAreListedButNeverUploaded)
{
    const auto big = addDump("a-huge.dmp", "");
    {
        juce::FileOutputStream out(big);
        // Seeking past the end and writing one byte gives a file of the limit plus one byte
        // without writing all its contents. The scope closes the stream, so the size is on disk
        // before the check.
        out.setPosition(services::maxUploadedDumpBytes);
        out.writeByte(1); // one byte past the limit
    }
    services::checkForCrashReports("Tamsor");
    EXPECT_EQ(prompts, 0) << "nothing to send, nothing to ask";
    EXPECT_EQ(listedNames(), juce::StringArray({"a-huge.dmp"}));

    big.deleteFile();
    addDump("a-huge-again.dmp", "");
    {
        juce::FileOutputStream out(services::crashDumpFolder().getChildFile("a-huge-again.dmp"));
        out.setPosition(services::maxUploadedDumpBytes + 10);
        out.writeByte(1);
    }
    // Sorts after the oversized file, so the check has to skip that one and go on to the next, not
    // give up.
    addDump("b-small.dmp", "small");
    services::checkForCrashReports("Tamsor");
    ASSERT_EQ(uploads().size(), 1u);
    EXPECT_NE(uploads()[0].body.find("filename=\"b-small.dmp\""), std::string::npos);
    // A small body confirms that the oversized file's contents were not sent along.
    EXPECT_LT(uploads()[0].body.size(), 100000u);
}

TEST_F(CrashReportFixture, TheSharedListKeepsOtherValuesAndADamagedOneCountsAsEmpty)
{
    // Another application's value, and our names stored as text as a string-valued writer keeps them.
    services::crashListFile().getParentDirectory().createDirectory();
    // The val attribute holds a whole XML document in escaped form. The check has to unpack it to
    // recognise old.dmp as already seen.
    ASSERT_TRUE(services::crashListFile().replaceWithText(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES><VALUE name=\"otherApp\" val=\"7\"/>"
        "<VALUE name=\"crashDumpNames\" val=\"&lt;crashDumpNames&gt;&lt;dump name=&quot;old.dmp&quot;/&gt;"
        "&lt;/crashDumpNames&gt;\"/></PROPERTIES>"));
    addDump("old.dmp", "seen before");
    addDump("new.dmp", "x");
    services::checkForCrashReports("Tamsor");
    EXPECT_EQ(prompts, 1);
    ASSERT_EQ(uploads().size(), 1u);
    EXPECT_NE(uploads()[0].body.find("filename=\"new.dmp\""), std::string::npos);
    EXPECT_EQ(listedNames(), juce::StringArray({"new.dmp", "old.dmp"}));
    // The other application's value must survive when the list is rewritten.
    EXPECT_EQ(juce::PropertiesFile(services::crashListFile(), {}).getIntValue("otherApp"), 7);

    // A list the framework's XML parser never returned from: every dump is new again.
    ASSERT_TRUE(services::crashListFile().replaceWithText("<c><?\?>t"));
    services::checkForCrashReports("Tamsor");
    // With the list counted as empty both dumps are new again, which gives one more prompt and a
    // rebuilt list.
    EXPECT_EQ(prompts, 2);
    EXPECT_EQ(listedNames(), juce::StringArray({"new.dmp", "old.dmp"}));
}

TEST(CrashReportSystemDescription, EightLinesInOrder)
{
    const auto text = services::crashReportSystemDescription();
    EXPECT_FALSE(text.endsWith("\n"));
    juce::StringArray split;
    // Splitting at "\n" alone leaves the "\r" on each piece, which the loop below relies on. Seven
    // line ends make eight pieces, and the last has none.
    split.addTokens(text, "\n", "");
    ASSERT_EQ(split.size(), 8);
    for (int i = 0; i < 7; ++i)
        EXPECT_TRUE(split[i].endsWith("\r")) << i;
    EXPECT_EQ(split[0].trimEnd(), "App Architecture : x64");
    EXPECT_TRUE(split[1].startsWith("CPU Vendor : "));
    EXPECT_TRUE(split[2].trimEnd().endsWith(" mhz"));
    // The expected value is taken from the machine running the test, so the check holds on any
    // number of cores.
    EXPECT_EQ(split[3].trimEnd(), "CPU Num of Cores/Threads : " + juce::String(juce::SystemStats::getNumCpus()));
    EXPECT_TRUE(split[4].trimEnd().endsWith(" mbs"));
    EXPECT_EQ(split[5].trimEnd(), "OS Name : " + juce::SystemStats::getOperatingSystemName());
    EXPECT_EQ(split[6].trimEnd(), "OS Architecture : x64");
    // Compared without trimEnd, so a stray "\r" after the last line would fail here.
    EXPECT_EQ(split[7], "OS Type : " + juce::String((int)juce::SystemStats::getOperatingSystemType()));
}
