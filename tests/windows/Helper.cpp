/*
 * Runs the helper modes that the test program enters when it is started as a copy of itself, and
 * supplies what the tests use to start those copies and to keep files. runHelper picks the mode
 * from the first argument: the mutex mode takes a named mutex, signals an event the test created,
 * then sleeps until it is killed; the argument mode writes both readings of its command line to a
 * file through a ".part" name and a replacing move. HelperProcess starts selfPath with the given
 * arguments, and its destructor kills the process and waits for it to end. TempFolder makes a
 * uniquely named folder under the temp directory and removes it with its contents when it goes.
 */
#include "Helper.h"

#include "platform/NamedMutex.h"
#include "platform/Utf16_win32.h"

#include <cstdio>
#include <filesystem>
#include <random>
#include <shellapi.h>

namespace wintest {

namespace {

// The exit codes 3 and 4 tell the test which step failed; the final return is never reached,
// because Sleep(INFINITE) ends only with the process.
int holdMutex(const std::wstring& name, const std::wstring& readyEvent) {
    platform::NamedMutex mutex(platform::win32::narrow(name));
    if (mutex.wait() == platform::NamedMutex::Wait::Failed) {
        return 3;
    }
    // The event is opened, not created, so this fails unless the test's event of that name already
    // exists.
    HANDLE ready = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, readyEvent.c_str());
    if (ready == nullptr) {
        return 4;
    }
    ::SetEvent(ready);
    ::CloseHandle(ready);
    // Holds the mutex until killed.
    ::Sleep(INFINITE);
    return 0;
}

// The C runtime's reading of the command line (what a program's main gets), then "--", then the shell's
// (CommandLineToArgvW, which many programs use instead).
int writeArgs(int argc, char** argv, int wideCount, wchar_t** wide) {
    std::string lines;
    // Index 3 skips the program name, "--write-args" and FILE, so only the arguments after FILE
    // are written; the wide list is cut the same way.
    for (int i = 3; i < argc; ++i) {
        lines += std::string(argv[i]) + "\n";
    }
    lines += "--\n";
    for (int i = 3; i < wideCount; ++i) {
        lines += platform::win32::narrow(wide[i]) + "\n";
    }
    // Written under another name first, so that the reader never sees half of it.
    const std::string target = argv[2];
    if (!writeFile(target + ".part", lines)) {
        return 5;
    }
    return ::MoveFileExW(platform::win32::widen(target + ".part").c_str(), platform::win32::widen(target).c_str(),
                         MOVEFILE_REPLACE_EXISTING)
               ? 0
               : 6;
}

} // namespace

bool runHelper(int argc, char** argv, int wideCount, wchar_t** wide, int& status) {
    // The mutex mode reads the wide arguments, so the mutex and event names keep their UTF-16
    // form; it needs exactly four entries: program, flag, NAME and READY_EVENT.
    if (wideCount == 4 && std::wstring(wide[1]) == L"--hold-mutex") {
        status = holdMutex(wide[2], wide[3]);
        return true;
    }
    if (argc >= 3 && std::string(argv[1]) == "--write-args") {
        status = writeArgs(argc, argv, wideCount, wide);
        return true;
    }
    return false;
}

std::wstring selfPath() {
    wchar_t path[MAX_PATH * 4];
    const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
    return std::wstring(path, n);
}

HelperProcess::HelperProcess(const std::wstring& arguments) {
    // The path is quoted so that a folder with spaces stays one argument; the arguments are
    // appended as given.
    std::wstring line = L"\"" + selfPath() + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // When the start fails, process_ stays null, so started() is false and kill, wait and the
    // destructor do nothing.
    if (::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
        ::CloseHandle(info.hThread);
        process_ = info.hProcess;
    }
}

HelperProcess::~HelperProcess() {
    if (process_ != nullptr) {
        kill();
        ::CloseHandle(process_);
    }
}

void HelperProcess::kill() {
    if (process_ != nullptr) {
        ::TerminateProcess(process_, 9);
        ::WaitForSingleObject(process_, INFINITE);
    }
}

DWORD HelperProcess::wait() {
    DWORD code = 0;
    if (process_ != nullptr) {
        ::WaitForSingleObject(process_, INFINITE);
        ::GetExitCodeProcess(process_, &code);
    }
    return code;
}

TempFolder::TempFolder() {
    std::random_device random;
    std::string base = platform::win32::narrow(std::filesystem::temp_directory_path().wstring());
    if (base.back() != '\\') {
        base += '\\';
    }
    // The process id and a random number keep the folders of concurrent runs, and of one run,
    // apart; the trailing backslash lets callers append file names directly.
    path_ = base + "muralto-test-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(random()) + "\\";
    std::filesystem::create_directories(platform::win32::widen(path_));
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // Errors are swallowed so that the destructor never throws.
    std::filesystem::remove_all(platform::win32::widen(path_), ignored);
}

bool writeFile(const std::string& path, const std::string& bytes) {
    std::FILE* out = ::_wfopen(platform::win32::widen(path).c_str(), L"wb");
    if (out == nullptr) {
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // fclose runs even after a short write; the result is true only when every byte was written
    // and the close succeeded.
    return std::fclose(out) == 0 && ok;
}

} // namespace wintest
