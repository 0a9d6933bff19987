/*
 * Checks how Screen::primarySize chooses the primary screen's size in device pixels: a well-formed
 * MURALTO_SCREEN_SIZE wins over the display, an unset or malformed one leaves the display's size,
 * and a size passed as argument comes back as given.
 */
#include "platform/gui/Screen.h"

#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

using testsupport::ScopedEnv;

// The screen size setting wins over the display; a malformed one is ignored.
TEST(Screen, SettingOverridesTheDisplay) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // Device pixels are the logical geometry times devicePixelRatio, rounded.
    const std::pair<int, int> display = {qRound(screen->geometry().width() * screen->devicePixelRatio()),
                                         qRound(screen->geometry().height() * screen->devicePixelRatio())};
    // On a 1920x1080 display the override case could not be told apart from the display's own
    // size.
    ASSERT_NE(display, std::make_pair(1920, 1080)) << "the cases below need a screen of another size";
    testsupport::TempDir config;
    ScopedEnv env;
    // An empty config folder keeps any settings file from supplying a size.
    env.set("XDG_CONFIG_HOME", config.path());
    struct Case {
        std::optional<std::string> setting; // MURALTO_SCREEN_SIZE
        std::pair<int, int> expected;
    };
    const Case cases[] = {
        {std::nullopt, display}, {"1920x1080", {1920, 1080}}, {"1080X1920", {1080, 1920}}, {"wide", display},
        {"0x0", display},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting.value_or("(unset)"));
        env.put("MURALTO_SCREEN_SIZE", c.setting);
        EXPECT_EQ(platform::Screen::primarySize(), c.expected);
    }
    EXPECT_EQ(platform::Screen::primarySize(std::make_pair(1280, 1024)), std::make_pair(1280, 1024));
    // The variable still holds "0x0" from the last case, which is malformed, so the display's size
    // is expected.
    EXPECT_EQ(platform::Screen::primarySize(std::nullopt), display);
}
