// Sending to another application: the scan of the programs folder, the unique picture name, and a
// real start of a recording script with the picture's path as one argument.
#include "services/online/SxShareSendTo.h"
#include "foundation/SxImageFormats.h"
#include "platform/OutsideBytes.h"
#include "tests/support/RecordingProgram.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using services::SxProShareSendToAppController;

namespace
{
// The mode is set after the text, as writing a file does not make it executable. The "\n" line
// ending keeps a carriage return out of the "#!" line, where it would become part of the
// interpreter's name.
juce::File makeExecutable(const juce::File& file, const juce::String& text)
{
    file.replaceWithText(text, false, false, "\n");
    ::chmod(file.getFullPathName().toRawUTF8(), 0755);
    return file;
}

} // namespace

TEST(ShareSendTo, TheScanListsTheOtherExecutablesWithTheirIcons)
{
    test_support::TempFolder programs;
    const auto running = makeExecutable(programs.file("running-program"), "#!/bin/sh\n");
    // The running program under another name (same inode) is still the running program.
    ASSERT_EQ(::symlink(running.getFullPathName().toRawUTF8(), programs.file("Tamsor").getFullPathName().toRawUTF8()),
              0);
    makeExecutable(programs.file("Painter"), "#!/bin/sh\n");
    juce::Image icon(juce::Image::ARGB, 16, 16, true);
    {
        // The block closes the stream, so the icon is complete on disk before the scan looks for
        // it.
        juce::FileOutputStream out(programs.file("Painter.png"));
        SxPNGImageFormat().writeImageToStream(icon, out);
    }
    // Three things the scan must pass over: a file without execute permission, a folder, and a
    // program inside that folder, since subfolders are not searched.
    programs.file("readme.txt").replaceWithText("not a program");
    programs.file("sub").createDirectory();
    makeExecutable(programs.file("sub/Hidden"), "#!/bin/sh\n");

    SxProShareSendToAppController controller(programs.folder, running);
    // The scan runs in the background, so the list may be read only after this.
    controller.waitForScan();
    const auto apps = controller.getApplications();
    ASSERT_EQ(apps.size(), 1);
    EXPECT_EQ(apps[0].getFileName(), "Painter");
    EXPECT_EQ(controller.getAppIcon(apps[0]).getWidth(), 16);
    EXPECT_FALSE(controller.getAppIcon(programs.file("readme.txt")).isValid());

    // A program whose name is not UTF-8 is listed under a path that reaches it, with its icon.
    const auto folderBytes = programs.folder.getFullPathName().toStdString();
    // The byte 0xe9 alone is not valid UTF-8. A juce::String cannot carry it, so the files are
    // first made under plain names and then moved with rename(), which takes the bytes as they
    // are.
    const std::string odd = folderBytes + "/Peintre\xe9";
    makeExecutable(programs.file("copied"), "#!/bin/sh\n");
    ASSERT_EQ(::rename(programs.file("copied").getFullPathName().toRawUTF8(), odd.c_str()), 0);
    ASSERT_EQ(::rename(programs.file("Painter.png").getFullPathName().toRawUTF8(), (odd + ".png").c_str()), 0);
    SxProShareSendToAppController rescanned(programs.folder, running);
    rescanned.waitForScan();
    const auto found = rescanned.getApplications();
    ASSERT_EQ(found.size(), 2);
    // Searched by name, because nothing here fixes the order of the two applications.
    const auto oddApp =
        std::find_if(found.begin(), found.end(), [](const juce::File& f) { return f.getFileName() != "Painter"; });
    ASSERT_NE(oddApp, found.end());
    // The path has two faces: its bytes must be the ones on disk, or the program could not be
    // started, while the name to display shows 0xe9 as the letter U+00E9.
    EXPECT_EQ(platform::pathBytesOf(*oddApp), odd);
    EXPECT_EQ(oddApp->getFileName(), juce::String(L"Peintre\u00e9"));
    EXPECT_TRUE(oddApp->existsAsFile());
    EXPECT_EQ(rescanned.getAppIcon(*oddApp).getWidth(), 16);
    ::unlink(odd.c_str());
    ::unlink((odd + ".png").c_str());

    // A missing folder lists nothing.
    SxProShareSendToAppController none(programs.file("missing"), running);
    none.waitForScan();
    EXPECT_TRUE(none.getApplications().isEmpty());
}

TEST(ShareSendTo, PictureNamesTakeTheFirstFreeCounter)
{
    test_support::TempFolder pictures;
    EXPECT_EQ(SxProShareSendToAppController::uniquePictureFile(pictures.folder, "photo").getFileName(), "photo.png");
    pictures.file("photo.png").replaceWithText("x");
    pictures.file("photo(1).png").replaceWithText("x");
    // The plain name and counter 1 are taken, so the next free one is 2. A counter appears only
    // when the plain name is in use, as the first check shows.
    EXPECT_EQ(SxProShareSendToAppController::uniquePictureFile(pictures.folder, "photo").getFileName(), "photo(2).png");
}

TEST(ShareSendTo, SendingWritesThePictureAndStartsTheApplicationWithItsPathAsOneArgument)
{
    test_support::TempFolder work;
    const auto record = work.file("arguments.txt");
    // The program, the folder and the picture all have a space in their names, so a command line
    // split at spaces would record more than one argument.
    const auto script = test_support::writeRecordingProgram(work.file("Other App"), record);
    juce::Image picture(juce::Image::RGB, 40, 30, false);
    picture.clear(picture.getBounds(), juce::Colours::teal);

    // Neither folder level exists yet; saveAndLaunch has to create both.
    const auto folder = work.file("My Pictures/Halvane");
    const auto written = SxProShareSendToAppController::saveAndLaunch(picture, folder, "my photo", script);
    ASSERT_TRUE(written.existsAsFile());
    EXPECT_EQ(written, folder.getChildFile("my photo.png"));
    // Reading the file back shows that a whole picture was written, not merely a file with the
    // right name.
    EXPECT_EQ(SxImageFormatList::loadFrom(written).getWidth(), 40);
    // The program runs on its own after saveAndLaunch returns, so its record has to be waited for.
    EXPECT_EQ(test_support::waitForRecordedArguments(record), juce::StringArray(written.getFullPathName()));
    EXPECT_EQ(folder.findChildFiles(juce::File::findFiles, false).size(), 1);

    // No picture: nothing is written and nothing starts.
    record.deleteFile();
    // An empty juce::File is the answer whenever nothing was sent, here because the picture is
    // null.
    EXPECT_EQ(SxProShareSendToAppController::saveAndLaunch({}, folder, "empty", script), juce::File());
    EXPECT_FALSE(folder.getChildFile("empty.png").exists());
}

TEST(ShareSendTo, AReadOnlyPicturesFolderStartsNothing)
{
    test_support::TempFolder work;
    const auto record = work.file("arguments.txt");
    const auto script = test_support::writeRecordingProgram(work.file("Other"), record);
    // Not const, because the branch for the superuser below points it elsewhere.
    auto folder = work.file("Pictures");
    folder.createDirectory();
    ::chmod(folder.getFullPathName().toRawUTF8(), 0555);
    // File modes do not stop the superuser: a folder under a plain file cannot be written by anyone.
    if (::geteuid() == 0)
    {
        work.file("plain").replaceWithText("x");
        // "plain" is an ordinary file, so no folder can be created beneath it, whatever the user's
        // rights.
        folder = work.file("plain/Pictures");
    }
    juce::Image picture(juce::Image::RGB, 8, 8, true);
    EXPECT_EQ(SxProShareSendToAppController::saveAndLaunch(picture, folder, "photo", script), juce::File());
    // A program started by mistake would need a moment to write its record; checking at once could
    // miss it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(record.exists());
    // Looks at the read-only folder by its own path, as folder may name the other place by now.
    EXPECT_TRUE(work.file("Pictures").findChildFiles(juce::File::findFiles, true).isEmpty());
    ::chmod(work.file("Pictures").getFullPathName().toRawUTF8(), 0755);
}
