#pragma once

#include <cstddef>
#include <string>

namespace library {

// The file of the data folder that names the bitmap the desktop was last seen to take as its wallpaper.
inline constexpr const char* kShownWallpaperFile = "ShownWallpaper.txt";

// Records bitmapName (a bare name in the data folder) as the bitmap the desktop now shows. Failures are
// ignored: the record only spares a bitmap from the clean-up.
void RecordShownWallpaper(const std::string& dataFolder, const std::string& bitmapName);

// The bitmap that RecordShownWallpaper named last; "" when there is no record or it is not a bare name.
std::string ShownWallpaper(const std::string& dataFolder);

// Exit clean-up of the data folder: deletes every "*.bmp" entry except activeFileName + ".bmp" (just
// ".bmp" when no wallpaper is active) and the bitmap the desktop was last seen to show (ShownWallpaper),
// which the table's active row may not name: a change the desktop did not take leaves the older photo
// active, a failed marking leaves the new one unmarked, and another copy of the program may save a table
// that knows nothing of this copy's change. Then it trims the large, medium and thumbnail JPEGs to 30, 50 and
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
