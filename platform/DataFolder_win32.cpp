/*
 * Reads TEMP through the wide-character environment and hands it to windowsDataFolderFor.
 */
#include "platform/DataFolder.h"

#include "platform/Utf16_win32.h"

namespace platform {

std::string dataFolderFromEnvironment() {
    return windowsDataFolderFor(win32::environment(L"TEMP"));
}

} // namespace platform
