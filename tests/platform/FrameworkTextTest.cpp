// The framework's strings take bytes from the system in many places (folder listings, the working
// folder, HOME, argv); bytes that are not UTF-8 become U+FFFD there, never a write past the string's
// buffer (the address checker of the test build sees one). HOME must be an absolute path.
#include "platform/OutsideBytes.h"
#include "platform/Utf8Text.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <string>

namespace
{
const std::string replacement = "\xef\xbf\xbd";

bool isUtf8(const juce::String& text)
{
    const auto bytes = text.toStdString();
    return platform::isValidUtf8(bytes.data(), bytes.size());
}

/** Sets an environment variable for one scope. */
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* name, const char* value) : mName(name)
    {
        if (const char* old = std::getenv(name))
            mOld = old;
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        if (mOld)
            ::setenv(mName.c_str(), mOld->c_str(), 1);
        else
            ::unsetenv(mName.c_str());
    }

private:
    std::string mName;
    std::optional<std::string> mOld;
};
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
        EXPECT_TRUE(isUtf8(juce::String(juce::CharPointer_UTF8{raw}, 3)));
        // A path made of them is a path of text: its parts are copied again without harm.
        const juce::File file("/tmp/" + juce::String(juce::CharPointer_UTF8{raw}));
        EXPECT_TRUE(isUtf8(file.getFileName()));
        EXPECT_TRUE(isUtf8(file.getParentDirectory().getChildFile(file.getFileName()).getFullPathName()));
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
