#pragma once

#include "library/AppState.h"
#include "platform/Clock.h"
#include "platform/DesktopWallpaper.h"
#include "platform/Settings.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>

class TFlickr;
class TFlickrPhoto;
class TFlickrPhotoList;
class TFlickrSize;

namespace library {

// What the main window does, without a window: the start and exit steps with the table and the data
// folder, the client factory and the commands that write to the log. The main window and the command
// line both run this.
class ProgramCore {
public:
    struct Options {
        const platform::Clock* clock = nullptr; // required
        platform::Settings settings;
        std::string mutexPrefix = "MURALTO_";
        // How the wallpaper reaches the desktop; empty: the desktop's own tools or the wallpaper command.
        std::shared_ptr<platform::DesktopWallpaper> desktop;
        // The primary screen's size; required for the next-wallpaper choice.
        std::function<std::pair<int, int>()> screenSize;
        // Receives every whole line the commands write; required.
        std::function<void(const std::string&)> log;
        // Lets the user interface process pending events (after each download of the import).
        std::function<void()> processEvents;
    };

    explicit ProgramCore(Options options);

    AppState& state() { return state_; }
    const platform::Settings& settings() const { return options_.settings; }

    // Start-up: opens the mutexes. Throws nothing.
    void openMutexes();
    // Start-up: the data folder from "TEMP", created with its parents, and the table loaded from its file
    // when there is one. An unreadable table file is moved aside to "<name>.damaged" and the error thrown,
    // its text saying where the file was kept.
    void openDataFolder();
    // Exit: closes the mutexes, saves the table, cleans the data folder. Throws on the first failing
    // step, skipping the later ones.
    void shutDown();

    // A new photo-service client, made while FlickrMutex is held.
    std::unique_ptr<TFlickr> GetFlickr();

    // Installs a JPEG of the data folder as the wallpaper; errors go to the log.
    void ChangeWallpaper(const std::string& fileName);
    // Chooses the next stored photo that fits the screen and installs it; false when no photo file fitted.
    // An error of the choice itself is thrown.
    bool NextWallpaper();

    // "Save Interesting to Disk": imports the photos of the first 200 of the interesting list that the
    // table does not know yet. Writes its progress and errors to the log, ending with the separator.
    void SaveInteresting();
    // Records a row for every photo of the list not in the table and downloads its large image.
    void ImportPhotos(TFlickrPhotoList& list);
    // "Interesting Photos": logs one page of 21 of the interesting list of the given date ("": today's).
    void GetInteresting(const std::string& date);
    // Writes a page's numbers and its photos (id, title, large image address) to the log.
    void LogPhotoList(TFlickrPhotoList& list);
    // "Button1": logs the sizes of one fixed photo.
    void ListSizes();

private:
    // The photo's largest size. A failed size request or an empty size list throws, and leaves the photo's
    // row begun.
    const TFlickrSize& LargestSize(TFlickrPhoto& photo);

    Options options_;
    AppState state_;
};

// The text followed by as many spaces as the width exceeds its length; never cut.
std::string PadRight(const std::string& text, std::size_t width);

// The text with every control character (CR, LF, TAB, ...) replaced by a space.
std::string OneLine(std::string text);

// The line the developer commands end with.
inline constexpr const char* kLogSeparator = "------------------------------";

} // namespace library
