#include "Desktop.h"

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
    if (running() && !process_.waitForFinished(ms)) {
        return -1;
    }
    if (!started_ || process_.exitStatus() != QProcess::NormalExit) {
        return -1;
    }
    return process_.exitCode();
}

std::string Child::standardOutput() {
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
    while (standardOutput().find('\n') == std::string::npos && running() && !deadline.hasExpired()) {
        process_.waitForReadyRead(100);
    }
    const auto end = stdout_.find('\n');
    return end == std::string::npos ? std::string() : stdout_.substr(0, end);
}

bool Child::groupAlive() const {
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
    for (int i = 0; i < 50 && ::kill(-group_, 0) == 0; ++i) {
        QThread::msleep(100);
    }
    if (::kill(-group_, 0) == 0) {
        ::kill(-group_, SIGKILL);
    }
    if (running()) {
        process_.waitForFinished(5000);
    }
    group_ = -1;
}

XServer::XServer(int width, int height) {
    const QString screen = QStringLiteral("%1x%2x24").arg(width).arg(height);
    server_ = std::make_unique<Child>(
        QStringLiteral("Xvfb"), QStringList{"-displayfd", "1", "-noreset", "-nolisten", "tcp", "-screen", "0", screen},
        QProcessEnvironment::systemEnvironment());
    const std::string number = server_->firstLine(20000);
    if (!number.empty()) {
        display_ = ":" + number;
    } else {
        ADD_FAILURE() << "Xvfb did not start: " << server_->output();
    }
}

User::User() {
    for (const char* sub : {"home", "config", "runtime", "temp"}) {
        std::filesystem::create_directory(dir_.file(sub));
    }
    ::chmod(dir_.file("runtime").c_str(), 0700);
}

QProcessEnvironment User::environment(const std::string& display) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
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

QImage imageFromXwd(const QByteArray& dump) {
    // The header is 32-bit big-endian fields; then the colour map (12 bytes an entry), then the rows.
    const auto field = [&](int index) -> std::uint32_t {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            v = v << 8 | static_cast<unsigned char>(dump.at(index * 4 + i));
        }
        return v;
    };
    if (dump.size() < 100) {
        return {};
    }
    const std::uint32_t headerSize = field(0), width = field(4), height = field(5), byteOrder = field(7);
    const std::uint32_t bitsPerPixel = field(11), bytesPerLine = field(12), colours = field(19);
    const std::uint32_t masks[3] = {field(14), field(15), field(16)};
    const std::uint32_t bytes = bitsPerPixel / 8;
    const qsizetype start = headerSize + colours * 12;
    if ((bytes != 3 && bytes != 4) || dump.size() < start + qsizetype(bytesPerLine) * height) {
        return {};
    }
    QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB32);
    for (std::uint32_t y = 0; y < height; ++y) {
        const auto* row =
            reinterpret_cast<const unsigned char*>(dump.constData() + start + qsizetype(y) * bytesPerLine);
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint32_t pixel = 0;
            for (std::uint32_t i = 0; i < bytes; ++i) {
                const std::uint32_t byte = row[x * bytes + i];
                pixel |= byteOrder == 0 ? byte << (8 * i) : byte << (8 * (bytes - 1 - i));
            }
            int channel[3];
            for (int c = 0; c < 3; ++c) {
                std::uint32_t mask = masks[c], value = pixel & mask;
                while (mask != 0 && (mask & 1) == 0) {
                    mask >>= 1;
                    value >>= 1;
                }
                channel[c] = static_cast<int>(value);
            }
            image.setPixel(static_cast<int>(x), static_cast<int>(y), qRgb(channel[0], channel[1], channel[2]));
        }
    }
    return image;
}

QImage grabRoot(const QProcessEnvironment& env) {
    return imageFromXwd(runTool(QStringLiteral("xwd"), {"-root", "-silent"}, env));
}

QImage grabWindow(const QProcessEnvironment& env, const QString& window) {
    return imageFromXwd(runTool(QStringLiteral("xwd"), {"-id", window, "-silent"}, env));
}

bool closeColours(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

} // namespace e2e
