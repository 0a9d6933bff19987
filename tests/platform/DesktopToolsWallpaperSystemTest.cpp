#include "platform/DesktopToolsWallpaper.h"

#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/XwdImage.h"

#include <QColor>
#include <QProcess>
#include <QStringList>

#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

// The wallpaper really changes: gsettings on a private session bus, and feh on a private X server.

using testsupport::ScopedEnv;
using testsupport::TempDir;

namespace {

// A private HOME, configuration and runtime folder, so nothing of the real user's desktop is touched.
void usePrivateHome(ScopedEnv& env, const TempDir& dir) {
    for (const char* sub : {"home", "config", "runtime"}) {
        std::filesystem::create_directory(dir.file(sub));
    }
    ::chmod(dir.file("runtime").c_str(), 0700);
    env.set("HOME", dir.file("home"));
    env.set("XDG_CONFIG_HOME", dir.file("config"));
    env.set("XDG_RUNTIME_DIR", dir.file("runtime"));
}

// A program that the test starts and stops by its pid.
class Server {
public:
    Server(const QString& program, const QStringList& args) {
        process_.start(program, args);
        started_ = process_.waitForStarted(10000);
    }
    ~Server() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(10000);
        }
    }
    // The first line it writes to its output, trimmed; empty when none comes in time.
    std::string firstLine() {
        while (started_ && !process_.canReadLine() && process_.waitForReadyRead(20000)) {
        }
        return process_.readLine().trimmed().toStdString();
    }
    std::string errors() { return process_.readAllStandardError().toStdString(); }

private:
    QProcess process_;
    bool started_ = false;
};

std::string run(const std::vector<std::string>& argv) {
    const auto r = platform::ProcessCommandRunner().run(argv, std::chrono::seconds(30));
    EXPECT_TRUE(r.started && r.exitStatus == 0) << argv[0] << ": " << r.err;
    return r.out;
}

void requireTools(std::initializer_list<const char*> tools) {
    platform::ProcessCommandRunner runner;
    for (const char* tool : tools) {
        ASSERT_TRUE(runner.available(tool)) << tool << " is missing: run scripts/setup";
    }
}

// A 24-bit bitmap, left half red and right half blue.
void writeTwoColourBitmap(const std::string& path, int width, int height) {
    const int rowBytes = (width * 3 + 3) / 4 * 4;
    std::string bmp(54 + static_cast<size_t>(rowBytes) * height, '\0');
    const auto put32 = [&](size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            bmp[at + i] = static_cast<char>(v >> (8 * i));
        }
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, static_cast<std::uint32_t>(bmp.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(width));
    put32(22, static_cast<std::uint32_t>(height));
    bmp[26] = 1;
    bmp[28] = 24;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const size_t at = 54 + static_cast<size_t>(y) * rowBytes + static_cast<size_t>(x) * 3;
            bmp[at] = x < width / 2 ? 0 : '\xFF';     // blue
            bmp[at + 2] = x < width / 2 ? '\xFF' : 0; // red
        }
    }
    testsupport::writeFile(path, bmp);
}

} // namespace

TEST(DesktopToolsWallpaperSystem, GnomeSettingNamesTheBitmap) {
    requireTools({"dbus-daemon", "gsettings"});
    TempDir dir;
    ScopedEnv env;
    usePrivateHome(env, dir);
    env.set("XDG_CURRENT_DESKTOP", "GNOME");
    env.set("GSETTINGS_BACKEND", "dconf");
    // What dbus-run-session does: a private session bus for the length of the test.
    Server bus(QStringLiteral("dbus-daemon"),
               {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    const std::string address = bus.firstLine();
    ASSERT_FALSE(address.empty()) << "the session bus did not start: " << bus.errors();
    env.set("DBUS_SESSION_BUS_ADDRESS", address);

    const std::string bitmap = dir.file("my walls/5_o.jpg.bmp");
    std::filesystem::create_directory(dir.file("my walls"));
    writeTwoColourBitmap(bitmap, 8, 8);
    platform::DesktopToolsWallpaper(std::string()).set(bitmap);

    const std::string expected = "'" + platform::fileUri(bitmap) + "'\n";
    EXPECT_NE(expected.find("my%20walls/5_o.jpg.bmp"), std::string::npos);
    for (const char* key : {"picture-uri", "picture-uri-dark"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(run({"gsettings", "get", "org.gnome.desktop.background", key}), expected);
    }
}

TEST(DesktopToolsWallpaperSystem, X11RootWindowShowsTheBitmap) {
    requireTools({"Xvfb", "feh", "xwd"});
    TempDir dir;
    ScopedEnv env;
    usePrivateHome(env, dir);
    constexpr int kWidth = 96, kHeight = 64;
    // -displayfd picks a free display and writes its number once the server is ready. -noreset: an X server
    // resets, background and all, when its last client leaves, and feh leaves at once (a desktop always
    // has a window manager connected).
    Server x(QStringLiteral("Xvfb"),
             {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"), QStringLiteral("-screen"),
              QStringLiteral("0"), QStringLiteral("96x64x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    const std::string display = x.firstLine();
    ASSERT_FALSE(display.empty()) << "Xvfb did not start: " << x.errors();
    env.set("DISPLAY", ":" + display);
    env.unset("XDG_CURRENT_DESKTOP");
    env.unset("WAYLAND_DISPLAY");

    const std::string bitmap = dir.file("wall paper.bmp");
    writeTwoColourBitmap(bitmap, kWidth, kHeight);
    platform::DesktopToolsWallpaper(std::string()).set(bitmap);

    const std::string dump = run({"xwd", "-root", "-silent"});
    ASSERT_GT(dump.size(), 100u);
    const QImage screen = testsupport::imageFromXwd(QByteArray::fromStdString(dump));
    ASSERT_FALSE(screen.isNull());
    const QColor left = screen.pixelColor(kWidth / 4, kHeight / 2),
                 right = screen.pixelColor(kWidth * 3 / 4, kHeight / 2);
    EXPECT_GE(left.red(), 250);
    EXPECT_LE(left.blue(), 5);
    EXPECT_LE(right.red(), 5);
    EXPECT_GE(right.blue(), 250);
    EXPECT_LE(left.green() + right.green(), 10);
}
