/*
 * Carries out AtomicFile on Windows. open tries random six-character suffixes and creates the file
 * with CREATE_NEW, retrying on a name clash, then wraps the handle in a C stream. commit flushes
 * to disk and moves the file onto the target with MoveFileExW in a single write-through step, and
 * discard and the destructor delete any temporary still left. System errors become text through
 * FormatMessageW. removeAbandonedTemporaries finds leftovers by their writer's process id, or by
 * their last write time when there is none.
 */
#include "platform/AtomicFile.h"

#include "platform/Files.h"
#include "platform/Utf16_win32.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <random>
#include <windows.h>

namespace platform {
namespace {

constexpr const char* kPartInfix = ".part-";
// Temporary files of earlier builds carry no process id; they count as abandoned once untouched this long.
constexpr ULONGLONG kUnnamedAbandonedAfter100ns = 24ULL * 60 * 60 * 10'000'000;

// The default error is read when the call is made; callers that already saved the code pass it
// explicitly so that later calls cannot change it.
std::string systemReason(const std::string& what, DWORD error = ::GetLastError()) {
    wchar_t* text = nullptr;
    ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string reason = text != nullptr ? win32::narrow(text) : "error " + std::to_string(error);
    ::LocalFree(text);
    // System messages end with a period and a line break, which would sit badly after "what: ".
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.')) {
        reason.pop_back();
    }
    return what + ": " + reason;
}

// False only when no process with this id exists (one that cannot be opened still runs).
bool processRuns(long pid) {
    if (static_cast<DWORD>(pid) == ::GetCurrentProcessId()) {
        return true;
    }
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) {
        // Only ERROR_INVALID_PARAMETER means no such id exists; a refused open, such as access
        // denied, counts as running.
        return ::GetLastError() != ERROR_INVALID_PARAMETER;
    }
    DWORD code = 0;
    const bool running = ::GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    ::CloseHandle(process);
    return running;
}

std::string randomSuffix() {
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // One generator per thread, seeded with the thread id mixed in, so threads opening files at
    // the same time draw different suffixes.
    thread_local std::mt19937 generator{std::random_device{}() ^ ::GetCurrentThreadId()};
    // sizeof kChars counts the terminating NUL, so 63 - 2 gives 61, the last of the 62 letters and
    // digits.
    std::uniform_int_distribution<int> pick(0, sizeof kChars - 2);
    std::string suffix;
    // Six characters, the exact count temporaryFileWriter requires after the dash.
    for (int i = 0; i < 6; ++i) {
        suffix += kChars[pick(generator)];
    }
    return suffix;
}

} // namespace

AtomicFile::AtomicFile(std::string target) : target_(std::move(target)) {}

AtomicFile::~AtomicFile() {
    discard();
}

bool AtomicFile::open(std::string& reason) {
    discard();
    const std::string folder = files::folderOf(target_);
    const std::string name = target_.substr(folder.size());
    if (name.empty()) {
        reason = "no file name in " + target_;
        return false;
    }
    const std::string stem = folder + "." + name + kPartInfix + std::to_string(::GetCurrentProcessId()) + "-";
    // Up to 100 names are tried; only a clash with an existing file moves on to the next, and any
    // other error ends at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = stem + randomSuffix();
        // CREATE_NEW: never an existing file, even one made a moment ago by another writer.
        HANDLE h = ::CreateFileW(win32::widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
                continue;
            }
            reason = systemReason("cannot write in " + (folder.empty() ? std::string(".") : folder), error);
            return false;
        }
        // _open_osfhandle hands the handle to the descriptor, so from then on closing fd also
        // closes h; if it fails, the handle is closed directly.
        const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
        stream_ = fd >= 0 ? ::_fdopen(fd, "wb") : nullptr;
        if (stream_ == nullptr) {
            reason = "cannot write " + path;
            fd >= 0 ? ::_close(fd) : ::CloseHandle(h);
            ::DeleteFileW(win32::widen(path).c_str());
            return false;
        }
        temporary_ = std::move(path);
        return true;
    }
    reason = "cannot write in " + folder + ": no free temporary name";
    return false;
}

bool AtomicFile::commit(std::string& reason, Existing existing) {
    if (stream_ == nullptr) {
        reason = "nothing was written to " + target_;
        return false;
    }
    // fflush only empties the C buffer into the system, while FlushFileBuffers on the stream's own
    // handle puts the data on disk before the move.
    bool ok = std::fflush(stream_) == 0 &&
              ::FlushFileBuffers(reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream_)))) != 0;
    if (!ok) {
        reason = systemReason("cannot write " + target_);
    }
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    if (ok && !closed) {
        ok = false;
        reason = "cannot write " + target_;
    }
    const std::wstring from = win32::widen(temporary_);
    const std::wstring to = win32::widen(target_);
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists, even one that appeared a
    // moment ago; MOVEFILE_WRITE_THROUGH returns once the move is on disk.
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (existing == Existing::Replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (ok && !::MoveFileExW(from.c_str(), to.c_str(), flags)) {
        const DWORD error = ::GetLastError();
        ok = false;
        reason = existing == Existing::Keep && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
                     ? target_ + " exists already"
                     : systemReason("cannot move the file into place as " + target_, error);
    }
    // After a successful move the temporary name no longer exists, so only a failure leaves a file
    // to delete.
    if (!ok) {
        ::DeleteFileW(from.c_str());
    }
    temporary_.clear();
    return ok;
}

void AtomicFile::discard() {
    if (stream_ != nullptr) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (!temporary_.empty()) {
        ::DeleteFileW(win32::widen(temporary_).c_str());
        temporary_.clear();
    }
}

std::vector<std::string> removeAbandonedTemporaries(const std::string& folder) {
    std::vector<std::string> removed;
    FILETIME nowTime{};
    ::GetSystemTimeAsFileTime(&nowTime);
    // FILETIME splits a count of 100-nanosecond ticks into two 32-bit halves; joining them lets
    // the ages be subtracted directly.
    const ULONGLONG now = (ULONGLONG(nowTime.dwHighDateTime) << 32) | nowTime.dwLowDateTime;
    for (const std::string& name : files::list(folder, ".*.part-*")) {
        const std::string path = folder + name;
        WIN32_FILE_ATTRIBUTE_DATA info{};
        if (!::GetFileAttributesExW(win32::widen(path).c_str(), GetFileExInfoStandard, &info) ||
            (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
            continue;
        }
        const ULONGLONG written =
            (ULONGLONG(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
        const std::optional<long> writer = temporaryFileWriter(name);
        // Example: with no writer id, a file untouched for 25 hours is 900,000,000,000 ticks old,
        // which exceeds the 864,000,000,000 of a day, so it is removed.
        const bool abandoned = writer ? !processRuns(*writer) : now - written > kUnnamedAbandonedAfter100ns;
        if (abandoned && files::remove(path)) {
            removed.push_back(name);
        }
    }
    return removed;
}

} // namespace platform
