#pragma once

#include "support/TempDir.h"

#include <QDeadlineTimer>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QThread>

#include <memory>
#include <string>
#include <sys/types.h>

// What the end-to-end tests need to run the real program as a user would: a private X server, a private
// home, the program's processes guarded so that a failing test leaves none behind, and the tools that look
// at the screen (xwd) and drive it (xdotool).
namespace e2e {

// A program started by a test, in a process group of its own. The destructor ends the whole group (the
// program and whatever it started) by the group's id: SIGTERM, then SIGKILL after a few seconds.
class Child {
public:
    Child(const QString& program, const QStringList& args, const QProcessEnvironment& env);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return started_; }
    qint64 pid() const { return process_.processId(); }
    // Sends SIGTERM to the program alone.
    void terminate();
    // Waits for the program to end; its exit code, or -1 when it did not end in time or crashed.
    int wait(int ms);
    bool running() const { return process_.state() != QProcess::NotRunning; }
    // True while any process of the group is left (the program, or what it started and did not end).
    bool groupAlive() const;
    // What the program wrote so far: standard output alone, or both streams.
    std::string standardOutput();
    std::string output();
    // The first line of standard output, waiting up to ms for it; empty when none came.
    std::string firstLine(int ms);

private:
    void endGroup();

    QProcess process_;
    std::string stdout_;
    std::string stderr_;
    bool started_ = false;
    pid_t group_ = -1;
};

// Xvfb on a display number it picks itself (-displayfd), with -noreset so that the root window keeps its
// background when the last client leaves. Stopped by its id at scope end.
class XServer {
public:
    XServer(int width, int height);
    // ":N", or empty when the server did not start.
    const std::string& display() const { return display_; }

private:
    std::unique_ptr<Child> server_;
    std::string display_;
};

// A user of their own: HOME, XDG_CONFIG_HOME, XDG_RUNTIME_DIR and "TEMP" in one temporary folder; no session
// bus, no desktop named, so the X11 fallback sets the wallpaper.
class User {
public:
    User();
    // The environment for the program: the system's, without any display or desktop of the real user, with
    // this user's folders, the xcb platform and DISPLAY set when display is not empty.
    QProcessEnvironment environment(const std::string& display) const;
    // The program's data folder, ending with "/".
    std::string dataFolder() const { return temp() + "Muralto/"; }
    std::string temp() const { return dir_.file("temp/"); }
    std::string file(const std::string& name) const { return dir_.file(name); }
    // The table file the program saves at exit.
    std::string tableFile() const { return dataFolder() + "WallpaperDB_093.wdb"; }
    // Writes an executable script that appends its first argument as a line to recordFile().
    std::string writeWallpaperRecorder() const;
    std::string recordFile() const { return dir_.file("wallpapers.txt"); }

private:
    testsupport::TempDir dir_;
};

// Runs a tool to its end with this environment; its standard output. Records a test failure when it does
// not start or ends with a non-zero status.
QByteArray runTool(const QString& program, const QStringList& args, const QProcessEnvironment& env);
// The same, without recording a failure: the status (-1 when it did not run) and output.
int tryTool(const QString& program, const QStringList& args, const QProcessEnvironment& env, QByteArray* out);

// The root window, or one window (xwd -id), as an image.
QImage grabRoot(const QProcessEnvironment& env);
QImage grabWindow(const QProcessEnvironment& env, const QString& window);

// True when a and b differ by at most tolerance in each channel.
bool closeColours(QRgb a, QRgb b, int tolerance);

// Polls every 100 ms, processing events, until done() holds or ms have passed; true when it held.
template <typename F> bool waitUntil(F&& done, int ms) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::msleep(100);
    }
    return true;
}

} // namespace e2e
