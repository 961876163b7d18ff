// The framework's strings take bytes from the system in many places (folder listings, the working
// folder, HOME, argv); bytes that are not UTF-8 become U+FFFD there, never a write past the string's
// buffer (the address checker of the test build sees one). HOME must be an absolute path.
#include "platform/OutsideBytes.h"
#include "platform/Utf8Text.h"
#include "tests/support/MessagePump.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <random>
#include <set>
#include <string>

using test_support::ScopedEnvironment;

namespace
{
const std::string replacement = "\xef\xbf\xbd";

bool isUtf8(const juce::String& text)
{
    const auto bytes = text.toStdString();
    return platform::isValidUtf8(bytes.data(), bytes.size());
}

/** The text the bytes up to the first zero stand for, read one sequence at a time by the product's
    own check: U+FFFD for each byte that starts none. */
std::string readSequenceBySequence(const std::string& bytes)
{
    std::string text;
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end && *p != 0)
    {
        const auto length = platform::utf8SequenceLength(p, end);
        text += length == 0 ? replacement : std::string(reinterpret_cast<const char*>(p), length);
        p += std::max<size_t>(length, 1);
    }
    return text;
}

} // namespace

TEST(FrameworkText, BytesThatAreNotUtf8BecomeReplacementCharacters)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"UTF-8 as it is", "Fusain \xc3\xa0 la main \xf0\x9f\x96\x8c", "Fusain \xc3\xa0 la main \xf0\x9f\x96\x8c"},
        {"Latin-1 letters", "Fusain \xe0 la main fa\xe7on ancienne.pre",
         "Fusain " + replacement + " la main fa" + replacement + "on ancienne.pre"},
        {"a lone continuation byte",
         "a\x80"
         "b\xbf",
         "a" + replacement + "b" + replacement},
        {"an overlong zero", "x\xc0\x80y", "x" + replacement + replacement + "y"},
        {"an overlong slash", "\xe0\x80\xaf", replacement + replacement + replacement},
        {"a surrogate", "\xed\xa0\x80", replacement + replacement + replacement},
        {"above U+10FFFF", "\xf4\x90\x80\x80", replacement + replacement + replacement + replacement},
        {"a sequence cut off at the end", "end\xe2\x82", "end" + replacement + replacement},
        {"a lead byte before a letter",
         "\xe0"
         "abc",
         replacement + "abc"},
        {"bytes that were never UTF-8", "\xfe\xff", replacement + replacement},
        // Continuations after ASCII where a lead two or three places back asks for them.
        {"ASCII within a letter of three",
         "\xe6"
         "A\x80",
         replacement + "A" + replacement},
        {"ASCII within a letter of four",
         "\xf0\x9f"
         "A\x80",
         replacement + replacement + "A" + replacement},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const char* raw = c.bytes.c_str();
        const juce::String pointed(juce::CharPointer_UTF8{raw});
        EXPECT_EQ(pointed.toStdString(), c.text);
        EXPECT_EQ(juce::String::fromUTF8(raw, (int)c.bytes.size()).toStdString(), c.text);
        EXPECT_EQ(juce::String::fromUTF8(raw).toStdString(), c.text);
        EXPECT_EQ(juce::String(c.bytes).toStdString(), c.text);
        juce::String appended("folder/");
        appended += raw;
        EXPECT_EQ(appended.toStdString(), "folder/" + c.text);
        juce::String limited("folder/");
        limited.appendCharPointer(juce::CharPointer_UTF8{raw}, 1000);
        EXPECT_EQ(limited.toStdString(), "folder/" + c.text);
        // Streams take the bytes as they are: the decoded length of bytes that are not UTF-8 ran past them.
        juce::MemoryOutputStream stream;
        stream << raw;
        EXPECT_EQ(stream.getDataSize(), c.bytes.size());
        EXPECT_TRUE(isUtf8(juce::String(juce::CharPointer_UTF8{raw}, 3)));
        // A path made of them is a path of text: its parts are copied again without harm.
        const juce::File file("/tmp/" + juce::String(juce::CharPointer_UTF8{raw}));
        EXPECT_TRUE(isUtf8(file.getFileName()));
        EXPECT_TRUE(isUtf8(file.getParentDirectory().getChildFile(file.getFileName()).getFullPathName()));
    }
}

TEST(FrameworkText, LongTextIsCheckedAtEveryPosition)
{
    // Long text is checked many bytes a step, and runs of ASCII four steps of 64 at a time: a
    // sequence of each length, valid or not, is found at any place in a run, across the edges of
    // the steps (also where ASCII follows a sequence that a step left unfinished), and where the
    // end of the bytes cuts it. In the run of letters of every length, no step is plain ASCII.
    struct Case
    {
        const char* what;
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"a stray byte", "\xe9", replacement},
        {"a letter of two bytes", "\xc3\xa9", "\xc3\xa9"},
        {"a letter of three bytes", "\xe6\x9c\xa8", "\xe6\x9c\xa8"},
        {"a letter of four bytes", "\xf0\x9f\x96\x8c", "\xf0\x9f\x96\x8c"},
        {"two bytes cut to one", "\xc3", replacement},
        {"three bytes cut to two", "\xe6\x9c", replacement + replacement},
        {"four bytes cut to three", "\xf0\x9f\x96", replacement + replacement + replacement},
        {"a surrogate", "\xed\xa0\x80", replacement + replacement + replacement},
        {"an overlong slash", "\xe0\x80\xaf", replacement + replacement + replacement},
    };
    std::string letters;
    while (letters.size() < 600)
        letters += "\xc3\xa9"
                   "\xe6\x9c\xa8"
                   "\xf0\x9f\x96\x8c"
                   "a";
    const auto expectText = [](const std::string& bytes, const std::string& text)
    {
        EXPECT_EQ(juce::String::fromUTF8(bytes.data(), (int)bytes.size()).toStdString(), text);
        EXPECT_EQ(juce::String(juce::CharPointer_UTF8{bytes.c_str()}).toStdString(), text);
        EXPECT_EQ(juce::String(bytes).toStdString(), text);
        juce::String appended("x");
        appended += bytes.c_str();
        EXPECT_EQ(appended.toStdString(), "x" + text);
    };
    for (const auto& run : {std::string(600, 'a'), letters})
    {
        for (size_t at = 0; at <= run.size(); ++at)
        {
            if (at < run.size() && ((unsigned char)run[at] & 0xc0) == 0x80)
                continue; // within a letter
            SCOPED_TRACE(run[0] == 'a' ? "in ASCII" : "in letters");
            SCOPED_TRACE(at);
            for (const auto& c : cases)
            {
                SCOPED_TRACE(c.what);
                expectText(run.substr(0, at) + c.bytes + run.substr(at), run.substr(0, at) + c.text + run.substr(at));
                // The bytes end with it.
                expectText(run.substr(0, at) + c.bytes, run.substr(0, at) + c.text);
            }
            std::string withZero = run;
            if (at < run.size())
                withZero[at] = '\0';
            EXPECT_EQ(juce::String(withZero).toStdString(), run.substr(0, at));
        }
    }
}

TEST(FrameworkText, DamagedTextOfEveryScriptReadsAsItsSequences)
{
    // The wide steps against a reading one sequence at a time: text of every length and script with
    // bytes changed, dropped and zeroed at random, so that errors fall in every place of a step and
    // of the groups of steps, beside ASCII and beside letters.
    const std::string pieces[] = {
        "Charcoal study of a harbour at dusk, 1998 - folder 12/photos/",
        "Fusain \xc3\xa0 la main, fa\xc3\xa7on ancienne \xe6\x9c\xa8\xe7\x82\xad \xf0\x9f\x96\x8c /photos/",
        "\xe6\x9c\xa8\xe7\x82\xad\xf0\x9f\x96\x8c\xc3\xa9",
        // The edges: U+D7FF, U+E000, U+10FFFF, U+10000, U+0800, U+0080.
        "\xed\x9f\xbf\xee\x80\x80\xf4\x8f\xbf\xbf\xf0\x90\x80\x80\xe0\xa0\x80\xc2\x80"};
    std::mt19937 random(20261215);
    int failures = 0;
    for (int trial = 0; trial < 3000 && failures < 3; ++trial)
    {
        std::string bytes;
        const size_t size = random() % 6 == 0 ? random() % 64 : random() % 3000;
        while (bytes.size() < size)
            bytes += pieces[random() % std::size(pieces)];
        bytes.resize(size);
        for (int edit = (int)(random() % 4); edit > 0 && !bytes.empty(); --edit)
        {
            const auto at = random() % bytes.size();
            switch (random() % 5)
            {
            case 0:
                bytes[at] = (char)random();
                break;
            case 1:
                bytes[at] = (char)(0x80 | (random() & 0x3f));
                break;
            case 2:
                bytes[at] = (char)(0xc0 | (random() & 0x3f));
                break;
            case 3:
                bytes.erase(at, 1);
                break;
            default:
                bytes[at] = random() % 4 == 0 ? '\0' : bytes[at];
                break;
            }
        }
        SCOPED_TRACE(trial);
        const auto text = readSequenceBySequence(bytes);
        juce::String appended("x");
        appended += bytes.c_str();
        const std::string read[] = {juce::String::fromUTF8(bytes.data(), (int)bytes.size()).toStdString(),
                                    juce::String(juce::CharPointer_UTF8{bytes.c_str()}).toStdString(),
                                    juce::String(bytes).toStdString(), appended.toStdString().substr(1)};
        for (const auto& r : read)
        {
            EXPECT_EQ(r, text);
            failures += r != text;
        }
    }
}

TEST(FrameworkText, CharacterLimitsCountEachStrayByteAsOneCharacter)
{
    // "ab", an overlong "/" (three stray bytes), "\xc3\xa9" and a surrogate (three more).
    const char* raw = "ab\xe0\x80\xaf\xc3\xa9\xed\xa0\x80";
    const std::string text =
        "ab" + replacement + replacement + replacement + "\xc3\xa9" + replacement + replacement + replacement;
    for (size_t limit : {0, 1, 3, 5, 6, 7, 100})
    {
        SCOPED_TRACE(limit);
        const juce::String cut(juce::CharPointer_UTF8{raw}, limit);
        EXPECT_EQ(cut.length(), (int)std::min<size_t>(limit, 9));
        EXPECT_TRUE(isUtf8(cut));
        juce::String appended("x");
        appended.appendCharPointer(juce::CharPointer_UTF8{raw}, limit);
        EXPECT_EQ(appended.toStdString(), "x" + cut.toStdString());
        juce::String fromText("x");
        fromText.append(juce::String(juce::CharPointer_UTF8{raw}), limit);
        EXPECT_EQ(fromText.toStdString(), "x" + cut.toStdString());
    }
    EXPECT_EQ(juce::String(juce::CharPointer_UTF8{raw}, 100).toStdString(), text);
    // The surrogate's bytes were kept and the overlong "/" decoded, making "x/" a path.
    juce::String appended("x");
    appended.appendCharPointer(juce::CharPointer_UTF8{"\xe0\x80\xaf\xed\xa0\x80"}, 6);
    EXPECT_EQ(appended.toStdString(),
              "x" + replacement + replacement + replacement + replacement + replacement + replacement);
}

TEST(FrameworkText, PathsClimbingAboveTheRootStayAtTheRoot)
{
    // The system reads "/.." as "/"; the framework's clean-up dropped the root and made the path
    // relative ("/../photo.jpg" a file in the working folder).
    const std::pair<const char*, const char*> cases[] = {
        {"/../photo.jpg", "/photo.jpg"}, {"/a/../../b", "/b"},    {"/../../x/./y", "/x/y"}, {"/./..", "/"},
        {"/a/b/../c", "/a/c"},           {"/tmp/./a/", "/tmp/a"},
    };
    for (const auto& [path, cleaned] : cases)
    {
        SCOPED_TRACE(path);
        EXPECT_EQ(juce::File(path).getFullPathName().toStdString(), cleaned);
        EXPECT_EQ(platform::fileFromOutside(path).getFullPathName().toStdString(), cleaned);
    }
}

TEST(FrameworkText, ListingsAndTheWorkingFolderWithLatin1NamesStayText)
{
    test_support::TempFolder temp;
    const std::string folder = temp.folder.getFullPathName().toStdString() + "/Photos de vacances \xe0 Nice";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string name = "Fusain \xe0 la main fa\xe7on ancienne.pre";
    const int fd = ::open((folder + "/" + name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);

    const juce::File parent = temp.folder;
    std::set<std::string> names;
    for (const auto& entry : parent.findChildFiles(juce::File::findFilesAndDirectories, true, "*"))
        names.insert(entry.getFileName().toStdString());
    // A name that is not UTF-8 stands for no file the framework can reach: the folder is not
    // searched, and the framework cannot remove it.
    EXPECT_EQ(names, std::set<std::string>{"Photos de vacances " + replacement + " Nice"});
    EXPECT_FALSE(parent.deleteRecursively());

    std::set<std::string> inside;
    for (const auto& entry : juce::RangedDirectoryIterator(platform::fileFromOutside(folder), false, "*"))
        inside.insert(entry.getFile().getFileName().toStdString());
    EXPECT_EQ(inside, std::set<std::string>{"Fusain " + replacement + " la main fa" + replacement + "on ancienne.pre"});

    const std::string before = platform::workingFolderBytes();
    ASSERT_EQ(::chdir(folder.c_str()), 0);
    const auto working = juce::File::getCurrentWorkingDirectory().getFullPathName();
    ASSERT_EQ(::chdir(before.c_str()), 0);
    EXPECT_TRUE(isUtf8(working));
    EXPECT_TRUE(working.endsWith(juce::String::fromUTF8("Photos de vacances \xef\xbf\xbd Nice"))) << working;

    ::unlink((folder + "/" + name).c_str());
    ::rmdir(folder.c_str());
}

TEST(FrameworkText, TheFrameworksFileListReadsAndDrawsNamesThatAreNotUtf8)
{
    // The list of the framework's file dialog: its reader copies each name into a string and its
    // rows draw them (the address checker watches both). The save dialog's test answers for the
    // user for brevity, not because of this list.
    test_support::TempFolder temp;
    const std::string folder = temp.folder.getFullPathName().toStdString();
    const std::string names[] = {"voil\xe0-photo.jpg", "x\xc3(-photo.jpg", "\xf0", "caf\xc3\xa9.jpg"};
    for (const auto& name : names)
    {
        const int fd = ::open((folder + "/" + name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    ASSERT_EQ(::mkdir((folder + "/d\xff\xfessins").c_str(), 0700), 0);

    juce::TimeSliceThread thread("file list");
    thread.startThread();
    juce::DirectoryContentsList list(nullptr, thread);
    list.setDirectory(temp.folder, true, true);
    ASSERT_TRUE(test_support::pumpUntil([&] { return !list.isStillLoading(); }));
    std::set<std::string> listed;
    for (int i = 0; i < list.getNumFiles(); ++i)
    {
        listed.insert(list.getFile(i).getFileName().toStdString());
        EXPECT_TRUE(isUtf8(list.getFile(i).getFullPathName()));
    }
    EXPECT_EQ(listed,
              (std::set<std::string>{"voil" + replacement + "-photo.jpg", "x" + replacement + "(-photo.jpg",
                                     replacement, "caf\xc3\xa9.jpg", "d" + replacement + replacement + "ssins"}));
    juce::FileListComponent rows(list);
    rows.setSize(500, 300);
    EXPECT_TRUE(rows.createComponentSnapshot(rows.getLocalBounds()).isValid());
    thread.stopThread(5000);

    for (const auto& name : names)
        ::unlink((folder + "/" + name).c_str());
    ::rmdir((folder + "/d\xff\xfessins").c_str());
}

TEST(FrameworkText, HomeIsAnAbsolutePathWhateverHomeSays)
{
    const auto fromPasswd = []
    {
        const ScopedEnvironment unset("HOME", nullptr);
        return juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    }();
    ASSERT_TRUE(fromPasswd.getFullPathName().startsWith("/"));

    struct Case
    {
        const char* home;
        std::string expected;
    };
    const Case cases[] = {
        {"/home/someone", "/home/someone"},
        {"~", fromPasswd.getFullPathName().toStdString()},
        {"~/sub", fromPasswd.getFullPathName().toStdString()},
        {"relative/home", fromPasswd.getFullPathName().toStdString()},
        {"", fromPasswd.getFullPathName().toStdString()},
        {"/home/Ren\xe9", "/home/Ren" + replacement},
        // Cleaned to "~" once, which asked for the home folder again until the stack ran out.
        {"/../~", "/~"},
        {"/a/../../~", "/~"},
        {"/../~/x", "/~/x"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.home);
        const ScopedEnvironment home("HOME", c.home);
        EXPECT_EQ(juce::File::getSpecialLocation(juce::File::userHomeDirectory).getFullPathName().toStdString(),
                  c.expected);
        // "~" is resolved through the home folder, and the framework's default folders through "~".
        EXPECT_EQ(juce::File("~/Tamsor").getFullPathName().toStdString(), c.expected + "/Tamsor");
        EXPECT_TRUE(
            juce::File::getSpecialLocation(juce::File::userPicturesDirectory).getFullPathName().startsWith("/"));
        juce::PropertiesFile::Options options;
        options.applicationName = "Tamsor";
        options.filenameSuffix = "settings";
        EXPECT_TRUE(isUtf8(options.getDefaultFile().getFullPathName()));
    }
}
