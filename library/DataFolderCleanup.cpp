/*
 * Keeps the data folder from growing. RecordShownWallpaper stores the desktop's bitmap name with
 * an atomic write, and ShownWallpaper reads it back. CleanupDataFolder uses that name so neither
 * the active row's bitmap nor the shown one is deleted, then caps each JPEG size class through
 * TrimFiles. RemoveAbandonedFiles leaves the temporaries to the platform layer.
 */
#include "library/DataFolderCleanup.h"

#include "library/NextWallpaper.h"
#include "platform/AtomicFile.h"
#include "platform/Files.h"

namespace library {

namespace files = platform::files;

void RecordShownWallpaper(const std::string& dataFolder, const std::string& bitmapName) {
    std::string reason;
    platform::writeFileAtomically(dataFolder + kShownWallpaperFile, bitmapName + "\n", reason);
}

std::string ShownWallpaper(const std::string& dataFolder) {
    std::string bytes, reason;
    if (!files::readWhole(dataFolder + kShownWallpaperFile, bytes, reason)) {
        return "";
    }
    // Only the first line counts; without a newline find gives npos and substr takes the whole
    // file.
    const std::string name = bytes.substr(0, bytes.find('\n'));
    return IsBareFileName(name) ? name : "";
}

void CleanupDataFolder(const std::string& dataFolder, const std::string& activeFileName) {
    // With no active wallpaper activeFileName is "" and this is ".bmp".
    const std::string kept = activeFileName + ".bmp";
    const std::string shown = ShownWallpaper(dataFolder);
    for (const std::string& name : files::list(dataFolder, "*.bmp")) {
        if (name != kept && name != shown) {
            files::remove(dataFolder + name);
        }
    }
    TrimFiles(dataFolder, "*_o.jpg", 30);
    TrimFiles(dataFolder, "*_m.jpg", 50);
    TrimFiles(dataFolder, "*_t.jpg", 1500);
}

void TrimFiles(const std::string& dataFolder, const std::string& pattern, std::size_t limit) {
    const std::size_t count = files::list(dataFolder, pattern).size();
    if (count <= limit) {
        return;
    }
    // Listed again as the deletions go by the listing at that moment; a shorter listing ends early.
    const auto names = files::list(dataFolder, pattern);
    // With 35 "*_o.jpg" files and limit 30, surplus is 5 and the first five names of the second
    // listing are removed.
    const std::size_t surplus = count - limit;
    for (std::size_t i = 0; i < surplus && i < names.size(); ++i) {
        files::remove(dataFolder + names[i]);
    }
}

void RemoveAbandonedFiles(const std::string& dataFolder) {
    platform::removeAbandonedTemporaries(dataFolder);
}

} // namespace library
