#include "support/TempDir.h"

#include "platform/Utf16_win32.h"

#include <random>
#include <stdexcept>
#include <windows.h>

namespace testsupport {

TempDir::TempDir() {
    // GetTempPathW looks at "TMP" before "TEMP", which the tests set for the program.
    wchar_t base[MAX_PATH + 1];
    const DWORD n = ::GetTempPathW(MAX_PATH + 1, base);
    if (n == 0 || n > MAX_PATH) {
        throw std::runtime_error("no temporary folder");
    }
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring folder = std::wstring(base, n) + L"muralto-test-" + std::to_wstring(random());
        if (::CreateDirectoryW(folder.c_str(), nullptr)) {
            path_ = platform::win32::narrow(folder) + "\\";
            return;
        }
        if (::GetLastError() != ERROR_ALREADY_EXISTS) {
            break;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

} // namespace testsupport
