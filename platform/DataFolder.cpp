/*
 * Builds a data folder path from a TEMP value, making sure one separator comes before the fixed
 * folder name: "/tmp" and "/tmp/" both give "/tmp/Muralto/".
 */
#include "platform/DataFolder.h"

namespace platform {

std::string dataFolderFor(const std::string& temp, const std::string& fallbackBase) {
    std::string base = temp.empty() ? fallbackBase : temp;
    if (base.empty() || base.back() != '/') {
        base += '/';
    }
    return base + "Muralto/";
}

std::string windowsDataFolderFor(const std::string& temp) {
    std::string base = temp;
    if (base.empty() || base.back() != '\\') {
        base += '\\';
    }
    return base + "Muralto\\";
}

} // namespace platform
