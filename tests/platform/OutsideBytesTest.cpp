// Bytes from outside become text only when they are UTF-8; a file name that is not stays reachable
// through an alias whose name reads the stray bytes as Latin-1, for reading and for writing.
#include "platform/OutsideBytes.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

namespace
{
/** Writes the text to a file named by bytes, which the framework cannot name. */
void writeRawFile(const std::string& path, const std::string& text)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, text.data(), text.size()), (ssize_t)text.size());
    ::close(fd);
}

std::string readRawFile(const std::string& path)
{
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "(missing)";
    char buffer[256];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, (size_t)n);
    ::close(fd);
    return text;
}

/** The framework's recursive delete cannot name these files: they go by their bytes. */
void removeRawTree(const std::string& path)
{
    struct stat info
    {
    };
    if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
    {
        for (const auto& name : platform::folderEntryNames(path))
            removeRawTree(path + "/" + name);
        ::rmdir(path.c_str());
    }
    else
    {
        ::unlink(path.c_str());
    }
}
} // namespace

TEST(OutsideBytes, OnlyUtf8BecomesText)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        bool text;
    };
    const Case cases[] = {
        {"plain", "photo.jpg", true},
        {"accented", "voil\xc3\xa0", true},
        {"empty", "", true},
        {"Latin-1", "voil\xe0", false},
        {"overlong slash", "a\xc0\xaf", false},
        {"cut sequence", "caf\xc3", false},
        {"zero byte", std::string("a\0b", 3), false},
    };
    for (const auto& c : cases)
    {
        const auto text = platform::textFromOutside(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(text.has_value(), c.text) << c.name;
        if (text)
        {
            EXPECT_EQ(text->toStdString(), c.bytes) << c.name;
        }
    }
    EXPECT_FALSE(platform::textFromOutside(nullptr));
    EXPECT_EQ(platform::textFromOutside("d\xc3\xa9j\xc3\xa0").value_or("?"), juce::String(L"d\u00e9j\u00e0"));
}

TEST(OutsideBytes, ANameThatIsNotUtf8IsReachedThroughAnAliasForReadingAndWriting)
{
    test_support::TempFolder scratch;
    const std::string folder = scratch.folder.getFullPathName().toStdString();
    struct Case
    {
        const char* name;
        std::string photo;
        const wchar_t* shown;
        std::string beside; ///< the bytes of the path a new file named like the photo is proposed
    };
    const Case cases[] = {
        {"Latin-1 name", folder + "/voil\xe0-photo.jpg", L"voil\u00e0-photo.jpg", folder + "/voil\xc3\xa0-photo.jpg"},
        {"invalid UTF-8 in the name and its folder", folder + "/d\xff\xfe/x\xc3(.jpg", L"x\u00c3(.jpg",
         folder + "/d\xff\xfe/x\xc3\x83(.jpg"},
    };
    ::mkdir((folder + "/d\xff\xfe").c_str(), 0700);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        writeRawFile(c.photo, "photo bytes");
        const auto photo = platform::fileFromOutside(c.photo);
        ASSERT_NE(photo, juce::File());
        EXPECT_EQ(photo.getFileName(), juce::String(c.shown));
        EXPECT_TRUE(photo.isAChildOf(platform::aliasFolder()));
        EXPECT_EQ(photo.loadFileAsString(), "photo bytes");
        EXPECT_EQ(platform::pathBytesOf(photo), c.photo);
        EXPECT_EQ(platform::fileFromOutside(c.photo), photo) << "the same bytes, the same alias";
        // A new file is proposed in the photo's own folder, not in the alias's, which logout clears.
        const auto beside = platform::besideOriginalOf(photo);
        EXPECT_EQ(platform::pathBytesOf(beside), c.beside);
        EXPECT_FALSE(beside.getParentDirectory() == photo.getParentDirectory());

        // A drawing saved beside the photo under the photo's name: written under another name in the
        // photo's own folder and renamed to its bytes.
        const auto drawingBytes = c.photo.substr(0, c.photo.size() - 4) + ".png";
        const auto drawing = platform::fileFromOutside(drawingBytes);
        EXPECT_FALSE(drawing.exists());
        const auto part = platform::reachableFolderOf(drawing).getChildFile(".drawing.part");
        ASSERT_TRUE(part.replaceWithText("drawing"));
        EXPECT_EQ(platform::pathBytesOf(part), c.photo.substr(0, c.photo.find_last_of('/')) + "/.drawing.part");
        EXPECT_TRUE(platform::replaceFileWith(part, drawing).succeeded());
        EXPECT_EQ(readRawFile(drawingBytes), "drawing");
        EXPECT_TRUE(drawing.existsAsFile());
        EXPECT_EQ(readRawFile(c.photo), "photo bytes");
    }
    removeRawTree(folder);
}

TEST(OutsideBytes, Utf8PathsStayAsTheyAreAndRelativeOnesLieUnderTheWorkingFolder)
{
    test_support::TempFolder scratch;
    const std::string folder = scratch.folder.getFullPathName().toStdString();
    EXPECT_EQ(platform::fileFromOutside("/tmp/a photo.jpg"), juce::File("/tmp/a photo.jpg"));
    EXPECT_EQ(platform::pathBytesOf(juce::File("/tmp/a photo.jpg")), "/tmp/a photo.jpg");
    EXPECT_EQ(platform::fileFromOutside("a photo.jpg", folder), scratch.file("a photo.jpg"));
    EXPECT_EQ(platform::fileFromOutside(""), juce::File());
    EXPECT_EQ(platform::besideOriginalOf(juce::File("/tmp/a photo.jpg")), juce::File("/tmp/a photo.jpg"));

    // A plain name in a folder whose name is not UTF-8 goes through the folder's alias.
    const std::string latin1Name = "s\351ance"; // octal: a hex escape would swallow the "a" after it
    const auto odd = folder + "/" + latin1Name;
    ::mkdir(odd.c_str(), 0700);
    writeRawFile(odd + "/photo.jpg", "x");
    const auto reached = platform::fileFromOutside("photo.jpg", odd);
    EXPECT_EQ(platform::pathBytesOf(reached), odd + "/photo.jpg");
    EXPECT_TRUE(reached.existsAsFile());
    const auto inside = platform::fileFromOutside(odd).getChildFile("photo.jpg");
    EXPECT_EQ(platform::pathBytesOf(inside), odd + "/photo.jpg");
    EXPECT_EQ(platform::reachableFolderOf(inside).getFullPathName(), platform::fileFromOutside(odd).getFullPathName());

    auto names = platform::folderEntryNames(folder);
    EXPECT_EQ(names, std::vector<std::string>{latin1Name});
    removeRawTree(folder);
}
