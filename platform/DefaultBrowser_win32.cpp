#include "platform/DefaultBrowser.h"

#include "platform/Utf16_win32.h"

#include <windows.h>

namespace platform {

std::optional<std::string> RegistryDefaultBrowser::command() {
    HKEY key = nullptr;
    // Read access is enough; the key is never created.
    if (::RegOpenKeyExW(HKEY_CLASSES_ROOT, L"http\\shell\\open\\command", 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    DWORD type = 0;
    DWORD bytes = 0;
    std::optional<std::string> result;
    if (::RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ) && bytes >= sizeof(wchar_t)) {
        std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
        if (::RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &bytes) ==
            ERROR_SUCCESS) {
            // The stored text may or may not end with its terminating zero.
            value.resize(bytes / sizeof(wchar_t));
            while (!value.empty() && value.back() == L'\0') {
                value.pop_back();
            }
            if (!value.empty()) {
                result = win32::narrow(value);
            }
        }
    }
    ::RegCloseKey(key);
    return result;
}

} // namespace platform
