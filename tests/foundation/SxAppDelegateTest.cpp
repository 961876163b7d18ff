// The application names the foundation places its files by.
#include "foundation/SxAppDelegate.h"
#include "platform/ShellFolders.h"
#include "tests/foundation/TestAppDelegate.h"

#include <gtest/gtest.h>

namespace
{
struct NamedData : TestAppDelegate
{
    using TestAppDelegate::TestAppDelegate;
    juce::String getDataFolderName() const override { return "TamsorData"; }
};
} // namespace

TEST(SxAppDelegate, NamesAndFolderFollowTheRegisteredApplication)
{
    EXPECT_EQ(SxAppDelegate::getInstance(), nullptr);
    EXPECT_EQ(getSxAppName(), "");
    EXPECT_EQ(getSxAppDataFolder(), juce::File());

    {
        TestAppDelegate app("Tamsor");
        EXPECT_EQ(SxAppDelegate::getInstance(), &app);
        EXPECT_EQ(getSxAppName(), "Tamsor");
        EXPECT_EQ(getSxDataFolderName(), "Tamsor") << "the data name defaults to the application name";
        EXPECT_EQ(getSxAppDataFolder(), platform::roamingAppDataFolder().getChildFile("Tamsor"));
    }
    EXPECT_EQ(SxAppDelegate::getInstance(), nullptr);

    NamedData named("Tamsor");
    EXPECT_EQ(getSxDataFolderName(), "TamsorData");
}

TEST(SxAppDelegate, NamesThatLeaveTheFolderGiveNoFolder)
{
    for (const char* name : {"", "..", ".", "a/b", "a\\b", "../x"})
    {
        TestAppDelegate app(name);
        EXPECT_EQ(getSxAppDataFolder(), juce::File()) << name;
    }
}
