/*
 * Checks how a host program is recognised from text. One of two strings, the command line or the
 * parent's image path, is chosen and mapped to a numeric host type, and a separate query code is
 * then tested against such a type. The functions take plain values, so no real parent process is
 * needed.
 */
#include "app/HostDetection.h"

#include <gtest/gtest.h>

TEST(HostDetection, HostTypeFromCommandLinesAndParentImagePaths)
{
    struct Case
    {
        const char* commandLine;
        const char* parentImage;
        int hostType;
    };
    // Lightroom matches anywhere in the path, even in a folder name, while Photo must be the
    // entire base name: Photo.exe gives 10, PhotoX.exe gives 0.
    const Case cases[] = {
        {"photoshop ", "/usr/bin/bash", 2}, // the plug-in's line wins over any parent
        {"", "C:\\Program Files\\Adobe\\Photoshop 2024\\Photoshop.exe", 2},
        {"", "/opt/Adobe/Lightroom Classic/Lightroom.exe", 4},
        {"", "/opt/Adobe/Lightroom and Photoshop/host", 4}, // the first rule wins
        {"", "C:\\Program Files\\Corel\\PaintShop Pro\\Corel PaintShop Pro.exe", 9},
        {"", "C:\\Program Files\\Serif\\Photo.exe", 10},
        {"", "/usr/local/bin/Photo", 10},
        {"", "C:\\Program Files\\Serif\\PhotoX.exe", 0},
        {"", "C:\\Program Files\\Serif\\photo.exe", 0}, // the base name compares exactly
        {"", "/opt/Affinity/Designer", 10},
        {"", "/usr/bin/xfce4-terminal", 0},
        {"/home/me/lightroom-export.jpg", "", 4}, // no parent image: the command line decides
        {"", "", 0},
        {"\"photoshop \"", "/usr/bin/bash", 0}, // a quoted line is not the plug-in's
    };
    for (const auto& c : cases)
        EXPECT_EQ(hostTypeFromText(chooseHostText(c.commandLine, c.parentImage)), c.hostType)
            << "command line '" << c.commandLine << "', parent '" << c.parentImage << "'";
}

TEST(HostDetection, BaseNameAndQueryCodes)
{
    // Both separators work, and only the last extension goes, so dots in folder names do no harm.
    EXPECT_EQ(hostBaseName("C:\\a.b\\Photo.exe"), "Photo");
    EXPECT_EQ(hostBaseName("/x.y/Photo"), "Photo");
    EXPECT_EQ(hostBaseName("Photo.tar.gz"), "Photo.tar");

    // Query 1 accepts a group of types, not just type 1.
    for (int host : {1, 2, 3, 4, 8, 9, 10})
        EXPECT_TRUE(hostTypeMatches(host, 1)) << host;
    for (int host : {0, 5, 6, 7})
        EXPECT_FALSE(hostTypeMatches(host, 1)) << host;
    for (int host : {0, 2, 4, 9, 10}) // every type start-up sets
        EXPECT_FALSE(hostTypeMatches(host, 7)) << host;
    EXPECT_TRUE(hostTypeMatches(6, 7));
    EXPECT_TRUE(hostTypeMatches(0, 0));
    EXPECT_FALSE(hostTypeMatches(2, 0));
}
