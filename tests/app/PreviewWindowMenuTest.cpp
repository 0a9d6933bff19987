// The main window's "Select Wallpaper" command on the real preview window, whose hiding fades it out first.
#include "app/ProgramOptions.h"
#include "app/TMainForm.h"
#include "preview/u_preview.h"
#include "service/Flickr.h"
#include "support/FixedClock.h"
#include "support/FixedPointerState.h"
#include "support/RecordingMessageSink.h"
#include "support/TempDir.h"
#include "ui_TMainForm.h"

#include <QAction>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <unistd.h>

namespace {

TEST(PreviewWindowMenu, SelectWallpaperDoesNothingWhileThePreviewFadesOut) {
    testsupport::TempDir temp;
    const char* oldTemp = std::getenv("TEMP");
    const std::optional<std::string> savedTemp = oldTemp ? std::optional<std::string>(oldTemp) : std::nullopt;
    setenv("TEMP", temp.path().c_str(), 1);

    testsupport::RecordingMessageSink messages;
    testsupport::FixedClock clock{QDateTime(QDate(2024, 5, 1), QTime(12, 0))};
    TMainForm::Options mainOptions;
    mainOptions.messages = &messages;
    mainOptions.core = programOptions(clock, platform::Settings{});
    mainOptions.core.mutexPrefix = "MURALTO_TEST_" + std::to_string(::getpid()) + "_menu_";
    TMainForm form(std::move(mainOptions));

    TF_Preview::Options o;
    o.state = &form.state();
    o.messages = &messages;
    // No service here: the activation's page load fails into the message recorder.
    o.getFlickr = []() -> std::unique_ptr<TFlickr> { throw std::runtime_error("offline"); };
    o.changeWallpaper = [](const std::string&) {};
    auto pointer = std::make_shared<testsupport::FixedPointerState>();
    pointer->pos = QPoint(-50, -50);
    o.pointer = pointer;
    TF_Preview preview(std::move(o));
    form.setPreviewWindow(&preview);
    preview.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));

    // Chosen again while the fade-out of the first choice runs: the window neither hides early nor stays.
    bool visibleMidway = false;
    bool fadingMidway = false;
    QTimer::singleShot(60, &preview, [&] {
        form.ui()->SelectWallpaper1->trigger();
        visibleMidway = preview.isVisible();
        fadingMidway = preview.FadingOut();
    });
    form.ui()->SelectWallpaper1->trigger();
    EXPECT_TRUE(visibleMidway);
    EXPECT_TRUE(fadingMidway);
    EXPECT_FALSE(preview.isVisible());
    EXPECT_FALSE(preview.FadingOut());

    form.ui()->SelectWallpaper1->trigger();
    EXPECT_TRUE(preview.isVisible());

    if (savedTemp) {
        setenv("TEMP", savedTemp->c_str(), 1);
    } else {
        unsetenv("TEMP");
    }
}

} // namespace
