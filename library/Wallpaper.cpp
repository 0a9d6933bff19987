#include "library/Wallpaper.h"

#include "library/DataFolderCleanup.h"
#include "library/JpegToBmp.h"
#include "library/NextWallpaper.h"
#include "library/WallpaperDb.h"
#include "platform/Files.h"
#include "platform/Text.h"

#include <stdexcept>

namespace library {

void ChangeWallpaper(AppState& state, const std::string& fileName, platform::DesktopWallpaper& desktop,
                     const std::function<void(const std::string&)>& log) {
    // No row fitted: the name is empty and there is nothing to install.
    if (fileName.empty()) {
        return;
    }
    // The name comes from the table and from the service's photo ids: it must not lead out of the folder.
    if (!IsBareFileName(fileName)) {
        log("Error: not a file name in the data folder: " + fileName);
        return;
    }
    const std::string source = state.DataFolder + fileName;
    if (!platform::files::isFile(source)) {
        return;
    }
    try {
        const std::string bitmap = source + ".bmp";
        if (!platform::files::exists(bitmap)) {
            ConvertJpegToBmp(source);
        }
        desktop.set(bitmap);
        // Recorded before the marking, which may fail: the clean-up at exit must spare what the desktop shows.
        RecordShownWallpaper(state.DataFolder, fileName + ".bmp");
        SetActiveWallpaper(state, fileName);
    } catch (const std::exception& e) {
        // Paths and the desktop tools' words are the system's UTF-8; the log is the program's own text.
        log("Error: " + platform::toCp1252(QString::fromLocal8Bit(e.what())));
    }
}

} // namespace library
