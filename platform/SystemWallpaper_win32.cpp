/*
 * Sets and reads the Windows desktop wallpaper. set() hands the system a full path, then reads it
 * back through current() and compares it without regard to case, so a refused wallpaper turns into
 * an exception.
 */
#include "platform/SystemWallpaper_win32.h"

#include "platform/Utf16_win32.h"

#include <stdexcept>
#include <vector>
#include <windows.h>

namespace platform {

namespace {

// The first call asks for the size needed, null included; when either call fails, the path is
// returned as given.
std::wstring fullPath(const std::wstring& path) {
    const DWORD n = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0) {
        return path;
    }
    std::wstring full(n, L'\0');
    const DWORD got = ::GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
    full.resize(got < n ? got : 0);
    return full.empty() ? path : full;
}

} // namespace

std::string SystemParametersWallpaper::current() {
    std::vector<wchar_t> buffer(MAX_PATH * 4, L'\0');
    if (!::SystemParametersInfoW(SPI_GETDESKWALLPAPER, static_cast<UINT>(buffer.size()), buffer.data(), 0)) {
        return {};
    }
    return win32::narrow(buffer.data());
}

void SystemParametersWallpaper::set(const std::string& bmpPath) {
    std::wstring path = fullPath(win32::widen(bmpPath));
    // No SPIF_SENDCHANGE: the system tells the desktop itself; the call's own answer is checked by reading back.
    ::SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, path.data(), SPIF_UPDATEINIFILE);
    const std::string now = current();
    // A length of -1 reads each string up to its null; TRUE ignores case.
    if (::CompareStringOrdinal(win32::widen(now).c_str(), -1, path.c_str(), -1, TRUE) != CSTR_EQUAL) {
        throw std::runtime_error("the system did not take \"" + win32::narrow(path) +
                                 "\" as the wallpaper (it reports \"" + now + "\")");
    }
}

} // namespace platform
