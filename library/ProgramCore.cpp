/*
 * Runs the program's start, exit and command steps over one AppState. The constructor fills in the
 * optional options and wraps the log so every line is flattened. openDataFolder sets the data
 * folder that the table path, the commands and shutDown all build on, so it must come first. An
 * import goes from a photo list through LargestSize, AppendImportedRow and DownloadOriginal,
 * ending early when transfers are stopped; the listing commands only write to the log.
 */
#include "library/ProgramCore.h"

#include "library/ClientFactory.h"
#include "library/DataFolderCleanup.h"
#include "library/NextWallpaper.h"
#include "library/OriginalPhoto.h"
#include "library/TableFile.h"
#include "library/Wallpaper.h"
#include "library/WallpaperDb.h"
#include "platform/DataFolder.h"
#include "platform/DesktopToolsWallpaper.h"
#include "platform/Files.h"
#include "service/Flickr.h"
#include "service/FlickrPhoto.h"
#include "service/FlickrPhotoList.h"
#include "service/PhotoId.h"
#include "transport/Http.h"

#include <stdexcept>

namespace library {

namespace {

// The photo whose sizes "Button1" lists.
constexpr const char* kSizesPhotoId = "426563164";

} // namespace

std::string PadRight(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string OneLine(std::string text) {
    for (char& c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Only C0 controls and DEL become spaces; bytes from 0x80 up are left alone, so UTF-8 text
        // in titles passes through whole.
        if (byte < 0x20 || byte == 0x7F) {
            c = ' ';
        }
    }
    return text;
}

// state_ reads options_.mutexPrefix, which works because options_ is declared before state_ and is
// already moved in; reordering the members would hand state_ a moved-from string.
ProgramCore::ProgramCore(Options options) : options_(std::move(options)), state_(options_.mutexPrefix) {
    if (options_.clock == nullptr || !options_.log) {
        throw std::invalid_argument("ProgramCore needs a clock and a log");
    }
    // A log line stays one line: a line break or tab in service text (a title, an error message) prints as a
    // space, and the text as stored is left as it is.
    options_.log = [log = std::move(options_.log)](const std::string& line) { log(OneLine(line)); };
    if (!options_.desktop) {
        options_.desktop = platform::systemWallpaper(options_.settings.wallpaperCommand);
    }
    if (!options_.processEvents) {
        // A no-op here lets ImportPhotos call processEvents without checking it.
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
    // With no table file the table stays as constructed, as on a first run.
    if (!platform::files::exists(tableFile)) {
        return;
    }
    try {
        loadTableFile(state_.table(), tableFile);
    } catch (const std::exception& e) {
        // Keep the unreadable file: the save at exit would otherwise replace it with an empty table.
        std::string text = e.what();
        const std::string kept = moveDamagedTableAside(tableFile);
        // An empty name means the file could not be moved aside, and the message then names no
        // kept file.
        if (!kept.empty()) {
            text += "\nThe file was kept as " + kept;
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

bool ProgramCore::NextWallpaper() {
    // The constructor accepts an empty screenSize, and ChooseNextWallpaper calls it once for each
    // row it walks.
    if (!options_.screenSize) {
        throw std::runtime_error("the screen's size is not known");
    }
    const std::string chosen = ChooseNextWallpaper(state_, options_.screenSize, *options_.clock);
    // ChangeWallpaper is called even with an empty name when no photo fitted.
    ChangeWallpaper(chosen);
    return !chosen.empty();
}

// The import and listing commands.

void ProgramCore::SaveInteresting() {
    auto client = GetFlickr();
    try {
        auto list = client->InterestingnessGetList("", "", 200, 1);
        ImportPhotos(*list);
    } catch (const std::exception& e) {
        // A failure while transfers are stopped is the stop cutting a request short, so it is
        // logged as a stop and not as an error.
        options_.log(transport::transfersStopped() ? std::string("Stopped.") : std::string("Error: ") + e.what());
    }
    // The separator follows every run, failed or not.
    options_.log(kLogSeparator);
}

const TFlickrSize& ProgramCore::LargestSize(TFlickrPhoto& photo) {
    try {
        TFlickrSizeList& sizes = photo.GetSizes();
        if (sizes.Count() == 0) {
            throw std::runtime_error("the service lists no sizes for photo " + photo.Id);
        }
        // The last item of the list is the one returned as the largest.
        return sizes.Item(sizes.Count() - 1);
    } catch (...) {
        if (transport::transfersStopped()) {
            throw; // the request was cut short by the program's stop, not by the photo
        }
        // The photo is kept as a begun row (no size, no file), so the next import passes over it instead of
        // stopping at it again; the walk passes over a row without a file.
        ImportedRow begun;
        begun.id = photo.Id;
        begun.dateImported = options_.clock->now();
        AppendImportedRow(state_, begun);
        throw;
    }
}

void ProgramCore::ImportPhotos(TFlickrPhotoList& list) {
    const auto& log = options_.log;
    log("Downloading to " + state_.DataFolder);
    const transport::Timeouts timeouts = transport::timeoutsFrom(options_.settings);
    for (int i = 0; i < list.Count(); ++i) {
        if (transport::transfersStopped()) {
            log("Stopped.");
            return;
        }
        TFlickrPhoto& photo = list.Photo(i);
        if (HasPhotoRow(state_, photo.Id)) {
            continue; // known in any form: never imported again
        }
        // The id becomes a file name; one that could lead out of the data folder is not imported.
        if (!service::IsSafePhotoId(photo.Id)) {
            log("Error: the service sent a photo id that cannot be a file name: " + photo.Id);
            continue;
        }
        const std::string url = service::PhotoImageUrl(options_.settings.imageHost, photo, service::kOriginalSuffix);
        const std::string fileName = photo.Id + service::kOriginalSuffix;

        // LargestSize sits outside the try below, so a size failure ends the whole import in the
        // caller's catch; the begun row it leaves lets the next import skip this photo through
        // HasPhotoRow.
        const TFlickrSize& largest = LargestSize(photo);
        ImportedRow row;
        row.id = photo.Id;
        row.secret = photo.GetSecret();
        row.server = photo.GetServer();
        // The row keeps the size list's address and shape, not the download address;
        // DownloadOriginal later corrects width and height to the installed shape.
        row.url = largest.Source;
        row.width = largest.Width;
        row.height = largest.Height;
        row.filename = fileName;
        row.dateImported = options_.clock->now();
        // The row is appended before the download, so a failed or stopped download still leaves it
        // and the photo is never imported again; the walk passes over it while its file is
        // missing.
        AppendImportedRow(state_, row);

        // The padded file name is one log line; "OK." or the error follows as the next.
        log(PadRight(fileName, 15));
        try {
            std::string reason;
            const bool fetched = DownloadOriginal(state_, photo.Id, url, timeouts, reason);
            // Runs after every download, fetched or not, so the interface keeps responding through
            // a long import.
            options_.processEvents();
            // Only a failure during a stop ends the loop; any other failure is logged and the
            // import goes on with the next photo.
            if (!fetched && transport::transfersStopped()) {
                log("Stopped.");
                return;
            }
            log(fetched ? std::string("OK.") : "Error: could not download " + url + ": " + reason);
        } catch (const std::exception& e) {
            log(std::string("Error: ") + e.what());
        }
    }
}

void ProgramCore::GetInteresting(const std::string& date) {
    auto client = GetFlickr();
    try {
        auto list = client->InterestingnessGetList(date, "", 21, 1);
        LogPhotoList(*list);
    } catch (const std::exception& e) {
        options_.log(std::string("Error: ") + e.what());
    }
    options_.log(kLogSeparator);
}

void ProgramCore::LogPhotoList(TFlickrPhotoList& list) {
    const auto& log = options_.log;
    log("Page   : " + std::to_string(list.Page));
    log("Pages  : " + std::to_string(list.Pages));
    log("PerPage: " + std::to_string(list.PerPage));
    log("Total  : " + std::to_string(list.Total));
    log(PadRight("ID", 15) + " - TITLE");
    for (int i = 0; i < list.Count(); ++i) {
        TFlickrPhoto& photo = list.Photo(i);
        log(PadRight(photo.Id, 15) + " - " + photo.GetTitle());
        // The same original's address the import downloads from.
        log("  " + service::PhotoImageUrl(options_.settings.imageHost, photo, service::kOriginalSuffix));
    }
}

void ProgramCore::ListSizes() {
    auto client = GetFlickr();
    try {
        TFlickrPhoto photo(client.get(), kSizesPhotoId);
        TFlickrSizeList& sizes = photo.GetSizes();
        for (int i = 0; i < sizes.Count(); ++i) {
            // Each size gives two lines: its address, then its label.
            options_.log(sizes.Item(i).Source);
            options_.log(sizes.Item(i).Label);
        }
    } catch (const std::exception& e) {
        options_.log(std::string("Error: ") + e.what());
    }
    options_.log(kLogSeparator);
}

} // namespace library
