#include "platform/ShellFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(ShellFolders, LocalDataFollowsXdgDataHomeAndMakerFolderLiesBelowIt)
{
    const char* saved = std::getenv("XDG_DATA_HOME");
    const std::string previous = saved ? saved : "";
    setenv("XDG_DATA_HOME", "/tmp/tamsor-xdg-probe", 1);
    EXPECT_EQ(platform::localAppDataFolder().getFullPathName(), "/tmp/tamsor-xdg-probe");
    EXPECT_EQ(platform::makerProgramsFolder().getFullPathName(), "/tmp/tamsor-xdg-probe/Halvane Software");
    setenv("XDG_DATA_HOME", "relative/not/allowed", 1);
    EXPECT_TRUE(platform::localAppDataFolder().getFullPathName().endsWith("/.local/share"));
    if (saved)
        setenv("XDG_DATA_HOME", previous.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}
