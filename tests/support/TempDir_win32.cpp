#include "support/TempDir.h"

#include "platform/Utf16_win32.h"

#include <random>
#include <stdexcept>
#include <windows.h>

namespace testsupport {

TempDir::TempDir() {
    // MURALTO_TEST_TEMP (a folder ending with a backslash) stands in for TMPDIR, which wine does not pass
    // on: the test run's own folder. Otherwise GetTempPathW, which looks at "TMP" before "TEMP" (the tests
    // set "TEMP" for the program).
    std::wstring base = platform::win32::widen(platform::win32::environment(L"MURALTO_TEST_TEMP"));
    if (base.empty()) {
        wchar_t system[MAX_PATH + 1];
        const DWORD n = ::GetTempPathW(MAX_PATH + 1, system);
        if (n == 0 || n > MAX_PATH) {
            throw std::runtime_error("no temporary folder");
        }
        base.assign(system, n);
    }
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring folder = base + L"muralto-test-" + std::to_wstring(random());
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
