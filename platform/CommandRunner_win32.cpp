#include "platform/CommandRunner.h"

#include "platform/CommandSystem.h"
#include "platform/Files.h"
#include "platform/Utf16_win32.h"

#include <QProcess>

#include <windows.h>

namespace platform {

namespace commandsystem {

void startInOwnGroup(QProcess&) {}

void killGroup(QProcess& process) {
    process.kill();
}

} // namespace commandsystem

bool ProcessCommandRunner::available(const std::string& program) {
    if (program.empty()) {
        return false;
    }
    // As CreateProcess finds it: a path as it stands, else on PATH, with ".exe" added when it has no extension.
    std::wstring wide = win32::widen(program);
    wchar_t found[MAX_PATH * 4];
    if (::SearchPathW(nullptr, wide.c_str(), L".exe", MAX_PATH * 4, found, nullptr) == 0) {
        return false;
    }
    return files::isFile(win32::narrow(found));
}

} // namespace platform
