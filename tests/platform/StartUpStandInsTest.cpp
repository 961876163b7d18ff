/*
 * Checks what a start of the program relies on: where its settings lie, process paths, the command
 * line as given, and the hand-over of a second launch's line to the running instance. The
 * hand-over test walks one socket path through its life: no listener, a file left by a dead one, a
 * live listener that keeps it, and removal at the end, so its steps cannot be reordered. The last
 * test checks the filter for received bytes without a socket.
 */
#include "platform/ProcessInfo.h"
#include "platform/RawCommandLine.h"
#include "platform/SettingsFile.h"
#include "platform/ShellFolders.h"
#include "platform/SingleInstanceChannel.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

TEST(StartUpStandIns, SettingsFileLiesInTheRoamingApplicationDataFolder)
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Tamsor";
    options.filenameSuffix = "plist";
    options.folderName = "Tamsor";
    platform::pinToRoamingAppData(options);
    EXPECT_EQ(options.getDefaultFile(),
              platform::roamingAppDataFolder().getChildFile("Tamsor").getChildFile("Tamsor.plist"));
}

TEST(StartUpStandIns, ProcessImagesAndTheRawCommandLine)
{
    EXPECT_EQ(platform::currentProcessId(), (int)getpid());
    EXPECT_EQ(platform::processImagePath(platform::currentProcessId()),
              juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName());
    EXPECT_FALSE(platform::processImagePath(platform::parentProcessId()).isEmpty());
    EXPECT_TRUE(platform::processImagePath(-1).isEmpty());
    // This is 1073741823, far above the highest process id Linux gives out (4194304), so no
    // process can have it.
    EXPECT_TRUE(platform::processImagePath(0x3fffffff).isEmpty());

    const char* plugin[] = {"/opt/Tamsor", "photoshop "};
    // The first entry, the program's path, is left out of the line, so the list with that entry
    // alone gives an empty one.
    platform::setRawArguments(2, plugin);
    EXPECT_EQ(platform::rawCommandLine(), "photoshop "); // no quotes added around the blank
    const char* none[] = {"/opt/Tamsor"};
    platform::setRawArguments(1, none);
    EXPECT_EQ(platform::rawCommandLine(), "");
}

TEST(StartUpStandIns, SecondLaunchHandsItsLineToTheListeningInstance)
{
    test_support::TempFolder temp;
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string previous = saved != nullptr ? saved : "";
    // A folder of the test's own, so that neither an instance the user has running nor an earlier
    // run's socket can be met here.
    setenv("XDG_RUNTIME_DIR", temp.folder.getFullPathName().toRawUTF8(), 1);

    // Nobody listens yet.
    EXPECT_FALSE(platform::SingleInstanceChannel::sendToRunningInstance("ProbeApp", "/a.jpg"));

    // A socket left by an instance that died is taken over.
    {
        // Closing a bound Unix socket leaves its file behind. The path then exists but refuses
        // connections, which is what `first` meets below.
        const int dead = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const auto path = platform::SingleInstanceChannel::socketFileFor("ProbeApp").getFullPathName().toStdString();
        std::strcpy(address.sun_path, path.c_str());
        ASSERT_EQ(bind(dead, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        close(dead);
    }

    // Declared outside the block below so that they outlive `first`, whose handler refers to them.
    std::mutex lock;
    std::condition_variable arrived;
    juce::StringArray messages;
    {
        platform::SingleInstanceChannel first("ProbeApp");
        ASSERT_TRUE(first.listen(
            [&](const juce::String& message) -> platform::SingleInstanceChannel::Outcome
            {
                // The line is copied: the outcome runs later, once it is known whether the line
                // was handed over, and the reference belongs to the handler's call.
                return [&, message](bool handedOver)
                {
                    std::lock_guard<std::mutex> guard(lock);
                    if (handedOver)
                        messages.add(message);
                    arrived.notify_all();
                };
            }));
        platform::SingleInstanceChannel rival("ProbeApp");
        // The live instance keeps its socket.
        EXPECT_FALSE(rival.listen([](const juce::String&) { return platform::SingleInstanceChannel::Outcome(); }));

        EXPECT_TRUE(platform::SingleInstanceChannel::sendToRunningInstance("ProbeApp", "\"/my photos/a.jpg\""));
        EXPECT_TRUE(platform::SingleInstanceChannel::sendToRunningInstance("ProbeApp",
                                                                           juce::String::repeatedString("x", 20000)));
        // Declared after `first`, so it is released before the channel ends; an outcome still
        // running then can take the lock and finish.
        std::unique_lock<std::mutex> wait(lock);
        ASSERT_TRUE(arrived.wait_for(wait, std::chrono::seconds(5), [&] { return messages.size() == 2; }));
        EXPECT_EQ(messages[0], "\"/my photos/a.jpg\"");
        EXPECT_EQ(messages[1].length(), 20000);
    }
    // The instance that ended removed its socket.
    EXPECT_FALSE(platform::SingleInstanceChannel::socketFileFor("ProbeApp").exists());
    EXPECT_FALSE(platform::SingleInstanceChannel::sendToRunningInstance("ProbeApp", "/a.jpg"));

    if (saved != nullptr)
        setenv("XDG_RUNTIME_DIR", previous.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
}

TEST(StartUpStandIns, OnlyAWholeUtf8LineIsHandedOn)
{
    // Any process of the user can write to the socket; what no launch sends is dropped.
    struct Case
    {
        const char* what;
        std::string bytes;
        bool handedOn;
    };
    // The zero-byte row gives its length, 8, because a plain literal would end at the zero. "etc"
    // is a separate piece because a hex escape runs on through every hex digit and would swallow
    // the "e".
    const Case cases[] = {
        {"a path", "/home/someone/photo.jpg", true},
        {"a quoted path with accents", "\"/home/someone/\xc3\xa9t\xc3\xa9.jpg\"", true},
        {"a character cut at the end", "/home/someone/\xe2\x82", false},
        {"a stray continuation byte", "/tmp/\x80.jpg", false},
        // Found by fuzzing: the framework's check let overlong forms through, and "\xc0\xaf" is "/".
        {"an overlong letter", "\xc1\xaa", false},
        {"an overlong slash", std::string("/tmp/..\xc0\xaf..\xc0\xaf") + "etc", false},
        {"a zero byte", std::string("/tmp/a\0b", 8), false},
        {"longer than the bound", std::string(platform::SingleInstanceChannel::maxMessageBytes + 1, 'a'), false},
        {"exactly the bound", std::string(platform::SingleInstanceChannel::maxMessageBytes, 'a'), true},
    };
    for (const auto& c : cases)
    {
        const juce::String text = platform::SingleInstanceChannel::messageText(c.bytes);
        EXPECT_EQ(text.isNotEmpty(), c.handedOn) << c.what;
        if (c.handedOn)
        {
            // Compared byte for byte, so that a line which was repaired or shortened on the way
            // does not pass.
            EXPECT_EQ(std::string(text.toRawUTF8()), c.bytes) << c.what;
        }
    }
}
