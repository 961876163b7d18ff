#include "app/FactoryPresets.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

TEST(FactoryPresets, WrittenOnceUnlessAskedAgain)
{
    const char* names[] = {"Chalk 01.jpg", "Chalk 01.pre", "../escape.pre"};
    const char jpg[] = "thumb", pre[] = "VER3", bad[] = "x";
    const void* data[] = {jpg, pre, bad};
    const int sizes[] = {5, 4, 1};
    const SxCatalogue chalk(names, data, sizes, 3);
    const juce::Array<SxFactoryPresetCategory> categories{{"Chalk", &chalk}};

    test_support::TempFolder temp;
    const auto root = temp.file("EffectPresets");
    EXPECT_EQ(writeFactoryPresets(root, categories, false), 2); // the unsafe name is skipped
    EXPECT_TRUE(root.getChildFile("User Presets").isDirectory());
    EXPECT_EQ(root.getChildFile("Chalk").getChildFile("Chalk 01.pre").loadFileAsString(), "VER3");
    EXPECT_FALSE(root.getChildFile("escape.pre").exists());

    // A second start finds the root and writes nothing, even after the user deleted a preset.
    root.getChildFile("Chalk").getChildFile("Chalk 01.jpg").deleteFile();
    EXPECT_EQ(writeFactoryPresets(root, categories, false), 0);
    EXPECT_FALSE(root.getChildFile("Chalk").getChildFile("Chalk 01.jpg").exists());

    // Restoring writes them again over what is there, a folder of the same name included.
    root.getChildFile("Chalk").getChildFile("Chalk 01.pre").deleteFile();
    root.getChildFile("Chalk").getChildFile("Chalk 01.pre").createDirectory();
    EXPECT_EQ(writeFactoryPresets(root, categories, true), 2);
    EXPECT_EQ(root.getChildFile("Chalk").getChildFile("Chalk 01.pre").loadFileAsString(), "VER3");
}
