#include "library/ProgramCore.h"

#include "library/ClientFactory.h"
#include "library/DataFolderCleanup.h"
#include "library/NextWallpaper.h"
#include "library/TableFile.h"
#include "library/Wallpaper.h"
#include "library/WallpaperDb.h"
#include "platform/DataFolder.h"
#include "platform/DesktopToolsWallpaper.h"
#include "platform/Files.h"

#include <stdexcept>

namespace library {

ProgramCore::ProgramCore(Options options) : options_(std::move(options)), state_(options_.mutexPrefix) {
    if (options_.clock == nullptr || !options_.log) {
        throw std::invalid_argument("ProgramCore needs a clock and a log");
    }
    if (!options_.desktop) {
        options_.desktop = std::make_shared<platform::DesktopToolsWallpaper>(options_.settings.wallpaperCommand);
    }
    if (!options_.processEvents) {
        options_.processEvents = [] {};
    }
}

void ProgramCore::openMutexes() {
    state_.openMutexes();
}

void ProgramCore::openDataFolder() {
    state_.DataFolder = platform::dataFolderFromEnvironment();
    platform::files::createFolderWithParents(state_.DataFolder);
    const std::string tableFile = TableFilePath(state_);
    if (!platform::files::exists(tableFile)) {
        return;
    }
    try {
        loadTableFile(state_.table(), tableFile);
    } catch (const std::exception& e) {
        // Keep the unreadable file: the save at exit would otherwise replace it with an empty table.
        std::string text = e.what();
        if (moveDamagedTableAside(tableFile)) {
            text += "\nThe file was kept as " + tableFile + ".damaged";
        }
        throw std::runtime_error(text);
    }
}

void ProgramCore::shutDown() {
    state_.closeMutexes();
    saveTableFile(state_.table(), TableFilePath(state_));
    CleanupDataFolder(state_.DataFolder, GetActiveWallpaper(state_));
    RemoveAbandonedFiles(state_.DataFolder);
}

std::unique_ptr<TFlickr> ProgramCore::GetFlickr() {
    return library::GetFlickr(state_, options_.settings);
}

void ProgramCore::ChangeWallpaper(const std::string& fileName) {
    library::ChangeWallpaper(state_, fileName, *options_.desktop, options_.log);
}

void ProgramCore::NextWallpaper() {
    if (!options_.screenSize) {
        throw std::runtime_error("the screen's size is not known");
    }
    ChangeWallpaper(ChooseNextWallpaper(state_, options_.screenSize, *options_.clock));
}

} // namespace library
