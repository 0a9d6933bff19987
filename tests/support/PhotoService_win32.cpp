// Winsock 2 before windows.h (which the platform's headers include), else windows.h brings the old winsock.
#include <winsock2.h>

#include "support/PhotoService.h"

#include "platform/ProcessLauncher.h"
#include "platform/Utf16_win32.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <windows.h>

namespace testsupport {

namespace {

// True when something accepts a connection on 127.0.0.1:port.
bool listening(int port) {
    static const bool started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started) {
        return false;
    }
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = ::htons(static_cast<u_short>(port));
    address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::closesocket(s);
    return connected;
}

} // namespace

// The simulator is a Linux program that wine starts from its Z:\ path. Wine's handle to such a process
// is no real one (no wait, no exit code, no termination), the program does not get the standard handles
// asked for, and it does not end with this one: it writes its messages to a file of its own and is stopped
// by removing the file it watches, and its end is seen by its port closing. A test program that crashes
// leaves it running until that file goes (scripts/windows.d/wine-tests removes the test program's
// temporary folder after its run).
void PhotoService::launch(std::vector<std::string> arguments) {
    const std::string simulator = platform::win32::environment(L"MURALTO_TEST_SIMULATOR");
    if (simulator.empty()) {
        throw std::runtime_error("MURALTO_TEST_SIMULATOR names no simulator (the Linux build's "
                                 "muralto-photo-service, as a Windows path)");
    }
    const std::string watched = dir_.file("running");
    writeFile(watched, "");
    std::string commandLine = "\"" + simulator + "\"";
    for (const std::string& a : {std::string("--exit-when-gone"), simulatorPath(watched), std::string("--output"),
                                 simulatorPath(dir_.file("output.txt"))}) {
        commandLine += " " + platform::quoteArgument(a);
    }
    for (const std::string& a : arguments) {
        commandLine += " " + platform::quoteArgument(a);
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::wstring wide = platform::win32::widen(commandLine);
    if (!::CreateProcessW(nullptr, wide.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        throw std::runtime_error("cannot start " + simulator);
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    // Wine gives 0 for a Linux program: any value counts as running.
    pid_ = std::max(1L, static_cast<long>(process.dwProcessId));
}

bool PhotoService::running() {
    // An early end shows only as the port file never coming.
    return pid_ > 0;
}

std::string PhotoService::simulatorPath(const std::string& path) {
    // Wine names the Linux file behind a Windows path; on Windows itself the path stays as it is.
    using UnixName = char*(CDECL*)(const WCHAR*);
    static const auto unixName = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unixName == nullptr) {
        return path;
    }
    char* name = unixName(platform::win32::widen(path).c_str());
    if (name == nullptr) {
        return path;
    }
    std::string linuxPath(name);
    ::HeapFree(::GetProcessHeap(), 0, name);
    return linuxPath;
}

int PhotoService::stop() {
    if (pid_ <= 0) {
        return -1;
    }
    pid_ = -1;
    ::DeleteFileW(platform::win32::widen(dir_.file("running")).c_str());
    if (port_ == 0) {
        return -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (listening(port_)) {
        if (std::chrono::steady_clock::now() > deadline) {
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

} // namespace testsupport
