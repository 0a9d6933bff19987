#pragma once

#include <cstddef>
#include <string>

namespace library {

// Exit clean-up of the data folder: deletes every "*.bmp" entry except activeFileName + ".bmp" (just
// ".bmp" when no wallpaper is active), then trims the large, medium and thumbnail JPEGs to 30, 50 and
// 1500 files. Deletions that fail are skipped; the table is not touched.
void CleanupDataFolder(const std::string& dataFolder, const std::string& activeFileName);

// Keeps at most limit entries matching pattern in the folder: deletes the surplus that comes first in
// listing order (by name, without regard to case), so the entries whose names sort last survive.
void TrimFiles(const std::string& dataFolder, const std::string& pattern, std::size_t limit);

// What a program that was killed leaves behind: the temporary files of a table save, a download, a bitmap
// conversion or a copy (platform::AtomicFile) whose process no longer runs, and the older form of a
// download's temporary file (".<name>.part-<random>", which names no process) once untouched for a day. A
// copy of the program that is running keeps its own. Deletions that fail are skipped.
void RemoveAbandonedFiles(const std::string& dataFolder);

} // namespace library
