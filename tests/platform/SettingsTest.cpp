/*
 * Tests that Settings::load takes each setting from its environment variable, else from the
 * settings file in the config folder, else from a built-in default, and tests the helpers for the
 * file's path and for screen sizes. The fixture points XDG_CONFIG_HOME at a temporary folder and
 * unsets each listed variable before every test, so nothing from the real user's environment or
 * files reaches the results.
 */
#include "platform/Settings.h"

#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using platform::Settings;

namespace {

// Every variable the tests expect Settings to read; SetUp unsets them all, so the caller's
// environment cannot change the results.
const char* const kVariables[] = {
    "MURALTO_API_KEY",         "MURALTO_SHARED_SECRET", "MURALTO_REST_ENDPOINT", "MURALTO_IMAGE_HOST",
    "MURALTO_CONNECT_TIMEOUT", "MURALTO_STALL_TIMEOUT", "MURALTO_SCREEN_SIZE",   "MURALTO_WALLPAPER_COMMAND",
};

// Settings read from a settings file in a temporary config folder, with none of the program's variables set
// unless a test sets them.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        env_.set("XDG_CONFIG_HOME", config_.path());
        for (const char* v : kVariables) {
            env_.unset(v);
        }
    }
    void writeConfig(const std::string& text) {
        ::mkdir(config_.file("muralto").c_str(), 0700);
        testsupport::writeFile(config_.file("muralto/muralto.conf"), text);
    }

    testsupport::TempDir config_;
    testsupport::ScopedEnv env_;
};

TEST_F(SettingsTest, WithoutFileOrEnvironmentEverythingIsDefault) {
    Settings s = Settings::load();
    EXPECT_EQ(s.apiKey, "7c750bc14ae162daaa1014406cad08e2");
    EXPECT_EQ(s.sharedSecret, "b84a90c4ab2aa789");
    EXPECT_EQ(s.restEndpoint, "https://api.flickr.com");
    EXPECT_EQ(s.imageHost, "https://live.staticflickr.com");
    EXPECT_EQ(s.wallpaperCommand, "");
    EXPECT_FALSE(s.screenSize.has_value());
    EXPECT_EQ(s.connectTimeoutSeconds, 30);
    EXPECT_EQ(s.stallTimeoutSeconds, 60);
}

TEST_F(SettingsTest, EnvironmentBeatsFileBeatsDefault) {
    writeConfig("[service]\n"
                "api_key=key-from-file\n"
                "shared_secret=secret-from-file\n"
                "rest_endpoint=http://127.0.0.1:8080/\n"
                "image_host=http://127.0.0.1:8081\n"
                "connect_timeout=12\n"
                "stall_timeout=45\n"
                "[desktop]\n"
                "screen_size=1280x1024\n"
                "wallpaper_command=feh --bg-fill {file}\n");
    env_.set("MURALTO_API_KEY", "key-from-env");
    env_.set("MURALTO_IMAGE_HOST", "");        // empty counts as unset
    env_.set("MURALTO_STALL_TIMEOUT", "soon"); // malformed: the default, not the file
    env_.set("MURALTO_SCREEN_SIZE", "800x600");

    Settings s = Settings::load();
    EXPECT_EQ(s.apiKey, "key-from-env");
    EXPECT_EQ(s.sharedSecret, "secret-from-file");
    // The trailing slash of the file's endpoint is dropped.
    EXPECT_EQ(s.restEndpoint, "http://127.0.0.1:8080");
    EXPECT_EQ(s.imageHost, "http://127.0.0.1:8081");
    EXPECT_EQ(s.connectTimeoutSeconds, 12);
    // A malformed variable gives the default 60, not the file's 45.
    EXPECT_EQ(s.stallTimeoutSeconds, 60);
    EXPECT_EQ(s.screenSize, std::make_pair(800, 600));
    EXPECT_EQ(s.wallpaperCommand, "feh --bg-fill {file}");
}

// A file value is taken whole despite a comma, and double quotes around a value are removed.
TEST_F(SettingsTest, FileValueWithACommaIsKept) {
    writeConfig("[desktop]\n"
                "wallpaper_command=set-bg --size 1920, {file}\n"
                "[service]\n"
                "api_key=\"quoted,key\"\n");
    Settings s = Settings::load();
    EXPECT_EQ(s.wallpaperCommand, "set-bg --size 1920, {file}");
    EXPECT_EQ(s.apiKey, "quoted,key");
}

TEST_F(SettingsTest, MalformedNumbersFallBackToDefaults) {
    // Only positive whole numbers count: zero, a negative, a unit suffix, a fraction and plain
    // text all give the default 30.
    for (const char* bad : {"0", "-5", "12s", "1.5", "x"}) {
        SCOPED_TRACE(bad);
        env_.set("MURALTO_CONNECT_TIMEOUT", bad);
        EXPECT_EQ(Settings::load().connectTimeoutSeconds, 30);
    }
}

TEST(SettingsFile, FollowsConfigHomeElseHome) {
    testsupport::ScopedEnv env;
    env.set("HOME", "/home/someone");
    env.set("XDG_CONFIG_HOME", "/elsewhere");
    EXPECT_EQ(Settings::configFilePath(), "/elsewhere/muralto/muralto.conf");
    env.set("XDG_CONFIG_HOME", "");
    // An empty XDG_CONFIG_HOME counts as unset, so the path falls back to HOME/.config.
    EXPECT_EQ(Settings::configFilePath(), "/home/someone/.config/muralto/muralto.conf");
}

// Blanks, signs, a zero side, extra parts and a width as large as 99999999 are refused; the
// separator may be x or X.
TEST(ParseScreenSize, AcceptsOnlyTwoPositiveNumbers) {
    struct Case {
        const char* text;
        std::optional<std::pair<int, int>> expected;
    };
    const Case cases[] = {
        {"1920x1080", std::make_pair(1920, 1080)},
        {"1920X1080", std::make_pair(1920, 1080)},
        {"1x1", std::make_pair(1, 1)},
        {"", std::nullopt},
        {"1920", std::nullopt},
        {"x1080", std::nullopt},
        {"1920x", std::nullopt},
        {"0x1080", std::nullopt},
        {"1920x0", std::nullopt},
        {"-1920x1080", std::nullopt},
        {" 1920x1080", std::nullopt},
        {"1920x1080 ", std::nullopt},
        {"19a0x1080", std::nullopt},
        {"1920x1080x1", std::nullopt},
        {"99999999x1", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::parseScreenSize(c.text), c.expected) << '"' << c.text << '"';
    }
}

} // namespace
