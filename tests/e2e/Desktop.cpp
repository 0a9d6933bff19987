/*
 * Implements the helpers the end-to-end tests share. Child starts a program as the leader of a new
 * session and process group, keeps appending what it writes to its own buffers, and on destruction
 * stops the whole group in stages. XServer runs Xvfb through a Child and takes the display number
 * from its first output line. User creates private folders and an environment pointing at them.
 * tryTool and runTool run short external tools with time limits, and the grab functions decode
 * xwd's output into an image.
 */
#include "Desktop.h"
#include "support/XwdImage.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace e2e {

Child::Child(const QString& program, const QStringList& args, const QProcessEnvironment& env) {
    process_.setProcessEnvironment(env);
    // A group of its own, so that the guard can end what the program starts in turn.
    process_.setChildProcessModifier([] { ::setsid(); });
    process_.start(program, args);
    started_ = process_.waitForStarted(10000);
    if (started_) {
        // setsid made the child the leader of its own group, so its pid is also the group id that
        // kill(-group_) addresses.
        group_ = static_cast<pid_t>(process_.processId());
    }
}

Child::~Child() {
    endGroup();
}

void Child::terminate() {
    if (running()) {
        ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
    }
}

int Child::wait(int ms) {
    // A process that is no longer running is not waited for; one that never started then falls
    // through to -1, as does one that crashed.
    if (running() && !process_.waitForFinished(ms)) {
        return -1;
    }
    if (!started_ || process_.exitStatus() != QProcess::NormalExit) {
        return -1;
    }
    return process_.exitCode();
}

std::string Child::standardOutput() {
    // Reading drains QProcess's buffer, so text is appended to stdout_, which holds everything
    // written so far for output() and firstLine().
    stdout_ += process_.readAllStandardOutput().toStdString();
    return stdout_;
}

std::string Child::output() {
    standardOutput();
    stderr_ += process_.readAllStandardError().toStdString();
    return stdout_ + stderr_;
}

std::string Child::firstLine(int ms) {
    QDeadlineTimer deadline(ms);
    // Polls in 100 ms slices and stops at the first newline, when the process ends, or when the
    // deadline passes, whichever comes first.
    while (standardOutput().find('\n') == std::string::npos && running() && !deadline.hasExpired()) {
        process_.waitForReadyRead(100);
    }
    const auto end = stdout_.find('\n');
    return end == std::string::npos ? std::string() : stdout_.substr(0, end);
}

bool Child::groupAlive() const {
    // Signal 0 only checks existence, and a negative pid addresses every process in the group.
    return group_ > 0 && ::kill(-group_, 0) == 0;
}

void Child::endGroup() {
    if (group_ <= 0) {
        return;
    }
    // The group may outlive its leader (a script's background jobs), so it is ended even then.
    ::kill(-group_, SIGTERM);
    if (running()) {
        process_.waitForFinished(5000);
    }
    // Gives the group up to 50 × 100 ms = 5 s to vanish after SIGTERM before it is killed
    // outright.
    for (int i = 0; i < 50 && ::kill(-group_, 0) == 0; ++i) {
        QThread::msleep(100);
    }
    if (::kill(-group_, 0) == 0) {
        ::kill(-group_, SIGKILL);
    }
    if (running()) {
        process_.waitForFinished(5000);
    }
    // With group_ reset, a later call returns at once and groupAlive() reports false.
    group_ = -1;
}

XServer::XServer(int width, int height) {
    // For example, 1920 and 1080 give "1920x1080x24", a screen with 24-bit depth.
    const QString screen = QStringLiteral("%1x%2x24").arg(width).arg(height);
    server_ = std::make_unique<Child>(
        QStringLiteral("Xvfb"), QStringList{"-displayfd", "1", "-noreset", "-nolisten", "tcp", "-screen", "0", screen},
        QProcessEnvironment::systemEnvironment());
    // With -displayfd 1, Xvfb writes its display number as a line to standard output; "5" becomes
    // ":5".
    const std::string number = server_->firstLine(20000);
    if (!number.empty()) {
        display_ = ":" + number;
    } else {
        ADD_FAILURE() << "Xvfb did not start: " << server_->output();
    }
}

User::User() {
    for (const char* sub : {"home", "config", "runtime", "temp"}) {
        // Each subfolder is created inside the temporary folder.
        std::filesystem::create_directory(dir_.file(sub));
    }
    ::chmod(dir_.file("runtime").c_str(), 0700);
}

QProcessEnvironment User::environment(const std::string& display) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Inherited MURALTO_ variables are removed, so only those a test inserts reach the program.
    for (const QString& key : env.keys()) {
        if (key.startsWith(QLatin1String("MURALTO_"))) {
            env.remove(key);
        }
    }
    for (const char* key : {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP",
                            "DESKTOP_SESSION", "XDG_CACHE_HOME", "XDG_DATA_HOME", "QT_QPA_PLATFORM"}) {
        env.remove(QLatin1String(key));
    }
    env.insert("HOME", QString::fromStdString(dir_.file("home")));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(dir_.file("config")));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir_.file("runtime")));
    env.insert("TEMP", QString::fromStdString(temp()));
    env.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    if (!display.empty()) {
        env.insert("DISPLAY", QString::fromStdString(display));
        env.insert("QT_QPA_PLATFORM", "xcb");
    }
    return env;
}

std::string User::writeWallpaperRecorder() const {
    const std::string script = dir_.file("record-wallpaper");
    // The generated script appends its first argument as a line to recordFile(), whose path is
    // quoted with single quotes.
    testsupport::writeFile(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + recordFile() + "'\n");
    ::chmod(script.c_str(), 0755);
    return script;
}

int tryTool(const QString& program, const QStringList& args, const QProcessEnvironment& env, QByteArray* out) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForStarted(10000)) {
        return -1;
    }
    // A tool still running after 30 s is killed and reported as -1, like one that never started.
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(5000);
        return -1;
    }
    if (out != nullptr) {
        *out = p.readAllStandardOutput();
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

QByteArray runTool(const QString& program, const QStringList& args, const QProcessEnvironment& env) {
    QByteArray out;
    const int status = tryTool(program, args, env, &out);
    EXPECT_EQ(status, 0) << program.toStdString() << " " << args.join(' ').toStdString();
    return out;
}

QImage grabRoot(const QProcessEnvironment& env) {
    return testsupport::imageFromXwd(runTool(QStringLiteral("xwd"), {"-root", "-silent"}, env));
}

QImage grabWindow(const QProcessEnvironment& env, const QString& window) {
    return testsupport::imageFromXwd(runTool(QStringLiteral("xwd"), {"-id", window, "-silent"}, env));
}

// With tolerance 40, (100,100,100) and (130,60,100) differ by 30 and 40, so they count as close.
bool closeColours(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

} // namespace e2e
