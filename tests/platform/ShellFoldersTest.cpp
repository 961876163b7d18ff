/*
 * Checks how the environment decides where data and settings go, both through the framework's file
 * objects and through plain path strings, which have to name the same folders. The environment
 * belongs to the whole process, so each test saves the variables it changes and puts them back at
 * the end. That restore is ordinary code: the checks after the first change are EXPECTs, which
 * carry on after a failure, while an ASSERT there would return early and leave the probe values to
 * later tests.
 */
#include "platform/ShellFolders.h"
#include "platform/ExchangeLocations.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

TEST(ShellFolders, LocalDataFollowsXdgDataHomeAndMakerFolderLiesBelowIt)
{
    const char* saved = std::getenv("XDG_DATA_HOME");
    // Copied because setenv may overwrite or free the text getenv points to; afterwards `saved`
    // only tells whether the variable was set at all.
    const std::string previous = saved ? saved : "";
    setenv("XDG_DATA_HOME", "/tmp/tamsor-xdg-probe", 1);
    EXPECT_EQ(platform::localAppDataFolder().getFullPathName(), "/tmp/tamsor-xdg-probe");
    EXPECT_EQ(platform::makerProgramsFolder().getFullPathName(), "/tmp/tamsor-xdg-probe/Halvane Software");
    // A relative value is passed over as if the variable were unset. HOME is left alone in this
    // test, so only the end of the fallback path is known here.
    setenv("XDG_DATA_HOME", "relative/not/allowed", 1);
    EXPECT_TRUE(platform::localAppDataFolder().getFullPathName().endsWith("/.local/share"));
    if (saved)
        setenv("XDG_DATA_HOME", previous.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

TEST(ShellFolders, ThePluginsFrameworkFreePathsFollowTheSameRule)
{
    struct Saved
    {
        const char* name;
        std::string value;
        // An unset variable and an empty one both give an empty `value`; this flag keeps them
        // apart, so that the restore unsets the one and sets the other.
        bool wasSet;
    };
    std::vector<Saved> saved;
    for (const char* name : {"XDG_DATA_HOME", "HOME"})
    {
        const char* value = std::getenv(name);
        saved.push_back({name, value ? value : "", value != nullptr});
    }
    // Both values end in a slash, which must not show in the results, neither at their end nor
    // doubled where a folder is appended.
    setenv("HOME", "/tmp/tamsor-home-probe/", 1);
    setenv("XDG_DATA_HOME", "/tmp/tamsor-xdg-probe/", 1);
    EXPECT_EQ(platform::localDataFolderPath(), "/tmp/tamsor-xdg-probe");
    EXPECT_EQ(platform::applicationProgramPath(), "/tmp/tamsor-xdg-probe/Halvane Software/Tamsor");
    EXPECT_EQ(platform::localDataFilePath(".HalvImg.dat"), "/tmp/tamsor-xdg-probe/.HalvImg.dat");
    EXPECT_EQ(platform::localAppDataFolder().getFullPathName().toStdString(), platform::localDataFolderPath());
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(platform::localDataFolderPath(), "/tmp/tamsor-home-probe/.local/share");
    unsetenv("HOME"); // from the password database then: still an absolute path
    EXPECT_EQ(platform::localDataFolderPath().front(), '/');
    for (const auto& entry : saved)
        if (entry.wasSet)
            setenv(entry.name, entry.value.c_str(), 1);
        else
            unsetenv(entry.name);
}

TEST(ShellFolders, SettingsFollowXdgConfigHomeElseHomesConfig)
{
    struct Saved
    {
        const char* name;
        std::string value;
        bool wasSet;
    };
    std::vector<Saved> saved;
    for (const char* name : {"XDG_CONFIG_HOME", "HOME"})
    {
        const char* value = std::getenv(name);
        saved.push_back({name, value ? value : "", value != nullptr});
    }
    setenv("HOME", "/tmp/tamsor-home-probe/", 1);
    setenv("XDG_CONFIG_HOME", "/tmp/tamsor-config-probe/", 1);
    EXPECT_EQ(platform::configFolderPath(), "/tmp/tamsor-config-probe");
    EXPECT_EQ(platform::roamingAppDataFolder().getFullPathName(), "/tmp/tamsor-config-probe");
    setenv("XDG_CONFIG_HOME", "relative/not/allowed", 1);
    EXPECT_EQ(platform::roamingAppDataFolder().getFullPathName(), "/tmp/tamsor-home-probe/.config");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(platform::configFolderPath(), "/tmp/tamsor-home-probe/.config");
    for (const auto& entry : saved)
        if (entry.wasSet)
            setenv(entry.name, entry.value.c_str(), 1);
        else
            unsetenv(entry.name);
}

TEST(ShellFolders, AHomeThatIsNotUtf8HoldsTheSettingsAndDataMadeBelowIt)
{
    struct Saved
    {
        const char* name;
        std::string value;
        bool wasSet;
    };
    std::vector<Saved> saved;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "HOME"})
    {
        const char* value = std::getenv(name);
        saved.push_back({name, value ? value : "", value != nullptr});
    }
    // A writable array, since mkdtemp replaces the six X's in place; from then on `base` holds the
    // real folder name, which the clean-up at the end uses.
    char base[] = "/tmp/tamsor-latin1-home.XXXXXX";
    ASSERT_NE(::mkdtemp(base), nullptr);
    // 0xE9 is an accented e in Latin-1, but in UTF-8 it opens a three-byte character, and nothing
    // follows it here. A text conversion on the way to the system could name a different folder.
    const std::string home = std::string(base) + "/Andr\xe9";
    ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");

    // Neither .config nor .local/share is there yet, as in a new account.
    EXPECT_TRUE(platform::roamingAppDataFolder().getChildFile("Tamsor").createDirectory());
    EXPECT_TRUE(platform::localAppDataFolder().getChildFile("Halvane Software").createDirectory());
    struct stat info
    {
    };
    // Asked of the system with the raw bytes, not through the framework, which could make and find
    // the folder under the same altered name and so hide the error.
    EXPECT_EQ(::stat((home + "/.config/Tamsor").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(::stat((home + "/.local/share/Halvane Software").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));

    for (const auto& entry : saved)
        if (entry.wasSet)
            setenv(entry.name, entry.value.c_str(), 1);
        else
            unsetenv(entry.name);
    std::filesystem::remove_all(base);
}

TEST(ShellFolders, AHomeClimbingAboveTheRootIsTheFolderThePluginReaches)
{
    struct Saved
    {
        const char* name;
        std::string value;
        bool wasSet;
    };
    std::vector<Saved> saved;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "HOME"})
    {
        const char* value = std::getenv(name);
        saved.push_back({name, value ? value : "", value != nullptr});
    }
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
    // The framework once read these as "~", which asked for the home folder again until the stack
    // ran out. The system reads "/.." as "/", and so does the plug-in, which has no framework.
    for (const char* home : {"/../~", "/a/../../~", "/../~/x"})
    {
        SCOPED_TRACE(home);
        setenv("HOME", home, 1);
        // Resolves ".." on the text alone, without touching the disk, where these folders need not
        // exist: "/a/../../~/.config" becomes "/~/.config", since ".." at the root stays at the
        // root.
        const auto reached = [](const std::string& path)
        { return std::filesystem::path(path).lexically_normal().string(); };
        EXPECT_EQ(platform::roamingAppDataFolder().getFullPathName().toStdString(),
                  reached(platform::configFolderPath()));
        EXPECT_EQ(platform::localAppDataFolder().getFullPathName().toStdString(),
                  reached(platform::localDataFolderPath()));
        EXPECT_EQ(platform::makerProgramsFolder().getFullPathName().toStdString(),
                  reached(platform::makerProgramsFolderPath()));
        // rfind with position 0 tries only the start, so this is a prefix test. It fails even if
        // both sides agreed on a wrong folder.
        EXPECT_EQ(platform::roamingAppDataFolder().getFullPathName().toStdString().rfind("/~", 0), 0u);
    }
    for (const auto& entry : saved)
        if (entry.wasSet)
            setenv(entry.name, entry.value.c_str(), 1);
        else
            unsetenv(entry.name);
}
