#include "platform/RuntimeFolder.h"

#include "platform/Utf16_win32.h"

#include <windows.h>

namespace platform {

// Windows has no runtime folder of the session: the user's local application data holds the owner lock
// (the named mutexes are kernel objects and need no file). The arguments keep their POSIX meaning where they
// have one: a set XDG_RUNTIME_DIR wins; otherwise a folder "muralto" below the temporary base.
std::string runtimeFolderFrom(const std::string& xdgRuntimeDir, const std::string&, const std::string& temporaryBase) {
    std::string folder = xdgRuntimeDir;
    if (folder.empty()) {
        if (temporaryBase.empty()) {
            return {};
        }
        folder = temporaryBase;
        if (folder.back() != '\\' && folder.back() != '/') {
            folder += '\\';
        }
        folder += "muralto";
    }
    ::CreateDirectoryW(win32::widen(folder).c_str(), nullptr);
    const DWORD attributes = ::GetFileAttributesW(win32::widen(folder).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return {};
    }
    if (folder.back() != '\\' && folder.back() != '/') {
        folder += '\\';
    }
    return folder;
}

std::string runtimeFolder() {
    return runtimeFolderFrom(win32::environment(L"XDG_RUNTIME_DIR"), {}, win32::environment(L"LOCALAPPDATA"));
}

} // namespace platform
