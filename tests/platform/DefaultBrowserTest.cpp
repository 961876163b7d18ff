// Web pages and mails open through the desktop's opener with the address as one argument: a
// recording stand-in for the opener on PATH shows what arrives; addresses that are not web pages
// or mails start nothing.
#include "platform/DefaultBrowser.h"
#include "tests/support/RecordingProgram.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace
{
/** Puts a recording stand-in named "xdg-open" first on PATH. */
class RecordingOpener
{
public:
    RecordingOpener()
    {
        const char* path = std::getenv("PATH");
        mHadPath = path != nullptr;
        mPreviousPath = mHadPath ? path : "";
        test_support::writeRecordingProgram(folder.file("xdg-open"), record());
        setenv("PATH", (folder.folder.getFullPathName() + ":" + juce::String(mPreviousPath)).toRawUTF8(), 1);
    }
    // Runs before the members are destroyed, so PATH stops naming the temporary folder while that
    // folder still exists.
    ~RecordingOpener()
    {
        if (mHadPath)
            setenv("PATH", mPreviousPath.c_str(), 1);
        else
            unsetenv("PATH");
    }

    juce::File record() const { return folder.file("arguments.txt"); }

    test_support::TempFolder folder;

private:
    // Tells an unset PATH from an empty one; mPreviousPath is "" in both cases, but only the unset
    // one is restored with unsetenv.
    bool mHadPath = false;
    std::string mPreviousPath;
};
} // namespace

TEST(DefaultBrowser, OnlyWebPagesAndMailsAreOpened)
{
    // The scheme may be in capitals and blanks may stand within a mail's subject, but a bare
    // scheme, a leading blank or a control character (newline, 0x7f) is refused.
    const struct
    {
        const char* address;
        bool browsable;
    } cases[] = {{"http://www.halvane.com/products.html", true},
                 {"HTTPS://example.com/a?b=1&c=2", true},
                 {"mailto:support@halvane.com?Subject=Request For Service : Tamsor  Platform : Linux &Body= ", true},
                 {"http://", false},
                 {"mailto:", false},
                 {"", false},
                 {"file:///etc/passwd", false},
                 {"/usr/bin/xterm", false},
                 {"javascript:alert(1)", false},
                 {"ftp://example.com/x", false},
                 {" http://example.com", false},
                 {"http://example.com/\nrm -rf ~", false},
                 {"http://example.com/\x7f", false}};
    for (const auto& c : cases)
        EXPECT_EQ(platform::isBrowsableAddress(juce::String::fromUTF8(c.address)), c.browsable) << c.address;
}

TEST(DefaultBrowser, TheAddressReachesTheOpenerAsOneArgumentWithoutAShell)
{
    RecordingOpener opener;
    // Blanks, quotes, "&", ";" and "$(...)" would split or run commands in a shell.
    const juce::String address = "http://example.com/a b?x=1&y='2';touch \"$(echo pwned)\"";
    ASSERT_TRUE(platform::openInDefaultBrowser(address));
    // The opener is a process of its own, so its record may appear only after the call has
    // returned; hence the wait.
    EXPECT_EQ(test_support::waitForRecordedArguments(opener.record()), juce::StringArray(address));
    // A shell would have expanded the last part to "touch pwned" and left that file in the working
    // folder.
    EXPECT_FALSE(juce::File::getCurrentWorkingDirectory().getChildFile("pwned").exists());

    // A refused address starts nothing.
    opener.record().deleteFile();
    EXPECT_FALSE(platform::openInDefaultBrowser("file:///etc/passwd"));
    // A start that must not happen gives nothing to wait for, so a wrongly started opener gets 300
    // ms to write its record.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(opener.record().exists());
}

TEST(DefaultBrowser, WithoutAnOpenerNothingStarts)
{
    test_support::TempFolder empty;
    const char* path = std::getenv("PATH");
    const std::string previous = path != nullptr ? path : "";
    // Replaces PATH instead of extending it, so that an opener installed on the machine is not
    // found either.
    setenv("PATH", empty.folder.getFullPathName().toRawUTF8(), 1);
    EXPECT_FALSE(platform::openInDefaultBrowser("http://example.com/"));
    setenv("PATH", previous.c_str(), 1);
}

TEST(DefaultBrowser, AFolderOpensThroughTheOpenerAndWithoutItNothingStarts)
{
    test_support::TempFolder shown;
    {
        // This scope restores PATH before the second half saves and replaces it.
        RecordingOpener opener;
        EXPECT_TRUE(platform::isDesktopOpenerInstalled());
        ASSERT_TRUE(platform::openFolderOnDesktop(shown.folder));
        EXPECT_EQ(test_support::waitForRecordedArguments(opener.record()),
                  juce::StringArray(shown.folder.getFullPathName()));
        // The opener is still on PATH here, so the refusal comes from the folder that does not
        // exist.
        EXPECT_FALSE(platform::openFolderOnDesktop(shown.file("missing"))) << "not a folder";
    }
    test_support::TempFolder empty;
    const char* path = std::getenv("PATH");
    const std::string previous = path != nullptr ? path : "";
    setenv("PATH", empty.folder.getFullPathName().toRawUTF8(), 1);
    EXPECT_FALSE(platform::isDesktopOpenerInstalled());
    // The same folder opened above; only the opener is missing now.
    EXPECT_FALSE(platform::openFolderOnDesktop(shown.folder));
    setenv("PATH", previous.c_str(), 1);
    EXPECT_TRUE(platform::missingDesktopOpenerText().contains("xdg-utils"));
}
