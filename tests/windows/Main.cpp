// The Windows test program: the Win32 implementations of the platform layer, run under wine in CI.
#include "Helper.h"

#include <gtest/gtest.h>
#include <shellapi.h>

int main(int argc, char** argv) {
    // The arguments as Windows parsed them, in UTF-16: the helper modes compare them exactly.
    int wideCount = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &wideCount);
    int status = 0;
    if (wide != nullptr && wintest::runHelper(argc, argv, wideCount, wide, status)) {
        return status;
    }
    ::LocalFree(wide);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
