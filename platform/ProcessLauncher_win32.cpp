#include "platform/ProcessLauncher.h"

#include "platform/Utf16_win32.h"

#include <windows.h>

namespace platform {

bool CreateProcessLauncher::start(const std::string& commandLine, const std::string& workingDir) {
    if (commandLine.empty()) {
        return false;
    }
    // CreateProcessW may write into the command line, so it gets a copy of its own.
    std::wstring line = win32::widen(commandLine);
    const std::wstring folder = win32::widen(workingDir);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOW;
    PROCESS_INFORMATION process{};
    const BOOL started =
        ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE | NORMAL_PRIORITY_CLASS,
                         nullptr, folder.empty() ? nullptr : folder.c_str(), &startup, &process);
    if (!started) {
        return false;
    }
    // Nobody waits for the program: the handles are let go at once.
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return true;
}

} // namespace platform
