#pragma once

#include <string>

namespace platform {

// The data folder for a value of "TEMP": one "/" added when missing, then "Muralto/". An unset or
// empty "TEMP" would put the folder at the root of the file system, which a normal user cannot write,
// so the user's cache folder (fallbackBase) takes its place.
std::string dataFolderFor(const std::string& temp, const std::string& fallbackBase);

// The data folder on Windows for a value of "TEMP": a backslash added when the last character is not one,
// then "Muralto\". An unset or empty "TEMP" gives "\Muralto\", the folder at the root of the current drive.
std::string windowsDataFolderFor(const std::string& temp);

// The data folder of this process. On Windows windowsDataFolderFor("TEMP"); elsewhere from "TEMP", else
// $XDG_CACHE_HOME, else ~/.cache.
std::string dataFolderFromEnvironment();

} // namespace platform
