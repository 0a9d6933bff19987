/*
 * Checks how the program's data folder path is built. On POSIX it is the TEMP value, one slash and
 * the program folder, with the user's cache folder used when TEMP is empty. On Windows a backslash
 * is always added after TEMP, and an empty TEMP is kept. When read from the environment, TEMP,
 * XDG_CACHE_HOME and HOME/.cache are tried in that order, with /tmp when none is usable.
 */
#include "platform/DataFolder.h"

#include "support/ScopedEnv.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

TEST(DataFolderFor, AddsOneSlashThenTheProgramFolder) {
    struct Case {
        const char* temp;
        const char* fallback;
        const char* expected;
    };
    // A trailing slash on the base is not doubled, so "/var/tmp" and "/var/tmp/" give the same
    // folder and "/" gives the folder just below the root; a relative base stays relative.
    const Case cases[] = {
        {"/var/tmp", "/home/u/.cache", "/var/tmp/Muralto/"},
        {"/var/tmp/", "/home/u/.cache", "/var/tmp/Muralto/"},
        {"/", "/home/u/.cache", "/Muralto/"},
        {"relative", "/home/u/.cache", "relative/Muralto/"},
        // An empty TEMP would mean the root of the file system; the user's cache folder takes its place.
        {"", "/home/u/.cache", "/home/u/.cache/Muralto/"},
        {"", "/home/u/.cache/", "/home/u/.cache/Muralto/"},
    };
    for (const Case& c : cases) {
        // The TEMP value goes into the failure message so a failing row can be told apart from the
        // others.
        EXPECT_EQ(platform::dataFolderFor(c.temp, c.fallback), c.expected) << "TEMP=\"" << c.temp << '"';
    }
}

// Windows keeps the rule as it stands: an empty TEMP gives the folder at the root of the current drive.
TEST(WindowsDataFolderFor, AddsOneBackslashThenTheProgramFolder) {
    struct Case {
        const char* temp;
        const char* expected;
    };
    // Only a trailing backslash counts as a separator here: "C:/Temp/" still gets a backslash
    // added after its forward slash.
    const Case cases[] = {
        {"C:\\Temp", "C:\\Temp\\Muralto\\"},
        {"C:\\Temp\\", "C:\\Temp\\Muralto\\"},
        {"C:/Temp/", "C:/Temp/\\Muralto\\"},
        {"", "\\Muralto\\"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::windowsDataFolderFor(c.temp), c.expected) << "TEMP=\"" << c.temp << '"';
    }
}

TEST(DataFolderFromEnvironment, TempThenCacheHomeThenHome) {
    struct Case {
        std::optional<std::string> temp;
        std::optional<std::string> cacheHome;
        std::optional<std::string> home;
        const char* expected;
    };
    // A std::nullopt field stands for a variable that is not set; an empty string is set but
    // skipped just the same, as the third row shows by falling through both TEMP and
    // XDG_CACHE_HOME to HOME.
    const Case cases[] = {
        {"/t", "/c", "/h", "/t/Muralto/"},
        {std::nullopt, "/c", "/h", "/c/Muralto/"},
        {"", "", "/h", "/h/.cache/Muralto/"},
        {std::nullopt, std::nullopt, std::nullopt, "/tmp/Muralto/"},
    };
    for (const Case& c : cases) {
        // The environment guard is made inside the loop so each row puts all three variables
        // afresh and no row sees another row's values.
        testsupport::ScopedEnv env;
        env.put("TEMP", c.temp);
        env.put("XDG_CACHE_HOME", c.cacheHome);
        env.put("HOME", c.home);
        EXPECT_EQ(platform::dataFolderFromEnvironment(), c.expected);
    }
}

} // namespace
