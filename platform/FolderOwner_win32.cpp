#include "platform/FolderOwner.h"

#include "platform/RuntimeFolder.h"
#include "platform/Utf16_win32.h"

#include <cwctype>
#include <windows.h>

namespace platform {

namespace {

// The same key for every spelling of a folder: its full path, in lower case (Windows' names ignore case).
std::string keyOf(const std::string& folder) {
    std::wstring wide = win32::widen(folder);
    wchar_t full[MAX_PATH * 4];
    const DWORD n = ::GetFullPathNameW(wide.c_str(), MAX_PATH * 4, full, nullptr);
    if (n > 0 && n < MAX_PATH * 4) {
        wide.assign(full, n);
    }
    for (wchar_t& c : wide) {
        c = c == L'/' ? L'\\' : static_cast<wchar_t>(std::towlower(c));
    }
    while (!wide.empty() && wide.back() == L'\\') {
        wide.pop_back();
    }
    return platform::folderKey(win32::narrow(wide));
}

} // namespace

OwnerPlace ownerPlaceFor(const std::string& dataFolder) {
    const std::string runtime = runtimeFolder();
    if (runtime.empty()) {
        return {};
    }
    const std::string user = win32::environment(L"USERNAME");
    const std::string key = keyOf(dataFolder);
    // The server name is a pipe name of the session; the lock is a file of the user's.
    return {runtime + "muralto-" + key + ".owner", "muralto-" + user + "-" + key};
}

OwnerLock::Try OwnerLock::tryTake() {
    if (held()) {
        return Try::Taken;
    }
    if (file_.empty()) {
        problem_ = "there is no folder for the lock";
        return Try::Failed;
    }
    // Opened without sharing: while one handle is open nobody else opens the file. The handle is not
    // inherited, and the system closes it however the holder ends.
    HANDLE h = ::CreateFileW(win32::widen(file_).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
            problem_.clear();
            return Try::Busy;
        }
        problem_ = file_ + ": cannot be opened (error " + std::to_string(error) + ")";
        return Try::Failed;
    }
    handle_ = reinterpret_cast<std::intptr_t>(h);
    fd_ = 0;
    problem_.clear();
    return Try::Taken;
}

void OwnerLock::release() {
    if (fd_ >= 0) {
        ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
        fd_ = -1;
    }
}

// The local server's pipe admits only this user (QLocalServer::UserAccessOption).
bool peerIsSameUser(std::intptr_t) {
    return true;
}

} // namespace platform
