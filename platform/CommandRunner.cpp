#include "platform/CommandRunner.h"

#include "platform/CommandSystem.h"

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdlib>

namespace platform {
namespace {

constexpr size_t kMaxCaptured = 1 << 20; // a chatty tool must not fill our memory

void append(const QByteArray& chunk, std::string& into) {
    if (into.size() < kMaxCaptured) {
        into.append(chunk.constData(), std::min(static_cast<size_t>(chunk.size()), kMaxCaptured - into.size()));
    }
}

// The exit status, or 128 + the signal's number. Qt documents no exit code for a CrashExit, but on Unix it
// is then the status the kernel reports for the child (siginfo's si_status), which for a process ended by a
// signal is that signal's number; the runner's tests hold Qt to it.
int statusOf(const QProcess& process) {
    if (process.exitStatus() == QProcess::NormalExit) {
        return process.exitCode();
    }
    const int signal = process.exitCode();
    return signal > 0 && signal < NSIG ? 128 + signal : -1;
}

// The environment for a command: ours, with a UTF-8 character type when ours has none (cron, ssh and
// systemd units often run with no locale at all). The paths we hand on are UTF-8, and GLib's tools refuse
// an argument that is not text in their locale's encoding ("Invalid byte sequence in conversion input").
QProcessEnvironment commandEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QString ctype = env.value(QStringLiteral("LC_ALL"));
    if (ctype.isEmpty()) {
        ctype = env.value(QStringLiteral("LC_CTYPE"));
    }
    if (ctype.isEmpty()) {
        ctype = env.value(QStringLiteral("LANG"));
    }
    const QString lower = ctype.toLower();
    if (!lower.contains(QLatin1String("utf-8")) && !lower.contains(QLatin1String("utf8"))) {
        env.remove(QStringLiteral("LC_ALL"));
        env.insert(QStringLiteral("LC_CTYPE"), QStringLiteral("C.UTF-8"));
    }
    return env;
}

} // namespace

// QProcess's waitFor* functions poll the pipes and the child themselves, so this works on a thread without
// an event loop and in a process without a QCoreApplication; the QProcess never leaves this call's thread.
// ThreadSanitizer takes Qt's start of the child (clone sharing the memory, until exec) for a fork: from then
// on it reports nothing in that process, and if other threads ran at the time it refuses to start new ones.
// So the threaded code is checked in test programs that run no commands.
CommandResult ProcessCommandRunner::run(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
    CommandResult result;
    if (argv.empty()) {
        return result;
    }
    QProcess process;
    // Not through a shell: the program is looked up on PATH and gets the arguments as they are.
    process.setProgram(QFile::decodeName(argv[0].c_str()));
    QStringList arguments;
    for (size_t i = 1; i < argv.size(); ++i) {
        arguments << QFile::decodeName(argv[i].c_str());
    }
    process.setArguments(arguments);
    process.setProcessEnvironment(commandEnvironment());
    process.setStandardInputFile(QProcess::nullDevice());
    // Its own process group, so that a time-out ends whatever the command started as well.
    commandsystem::startInOwnGroup(process);
    // Taken as it arrives (the signals come from inside the waits below), so that the cap holds.
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &process,
                     [&] { append(process.readAllStandardOutput(), result.out); });
    QObject::connect(&process, &QProcess::readyReadStandardError, &process,
                     [&] { append(process.readAllStandardError(), result.err); });

    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(-1)) {
        // Qt names the call that failed ("execvp: No such file or directory"); the reason alone is enough.
        result.err = process.errorString().toStdString();
        const size_t colon = result.err.find(": ");
        if (colon != std::string::npos && result.err.find(' ') == colon + 1) {
            result.err.erase(0, colon + 2);
        }
        return result;
    }
    result.started = true;

    // The end of the command itself is what counts: a helper it started in the background may hold the pipes
    // open for as long as it lives, and the wait does not wait for their end.
    const int limit = static_cast<int>(std::clamp<long long>(timeout.count(), 0, INT_MAX));
    if (!process.waitForFinished(limit) && process.state() != QProcess::NotRunning) {
        commandsystem::killGroup(process);
        process.waitForFinished(-1);
        result.timedOut = true;
    }
    append(process.readAllStandardOutput(), result.out);
    append(process.readAllStandardError(), result.err);
    result.exitStatus = statusOf(process);
    return result;
}

} // namespace platform
