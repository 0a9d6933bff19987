#pragma once

#include "library/WallpaperDataSet.h"
#include "platform/NamedMutex.h"

#include <atomic>
#include <memory>
#include <string>

namespace library {

// The program-wide state that the main window owns and hands to whoever needs it: the data folder, the
// wallpaper table and the two named mutexes. DBMutex guards the table; FlickrMutex guards the making of
// service clients and a download thread's reads of photo details.
//
// Waits go through AppState so that a closed state can refuse them: before openMutexes() and after
// closeMutexes() every wait answers Failed. The mutex objects themselves live as long as AppState, since
// download threads still running at exit may touch them.
class AppState {
public:
    enum class Mutex { DB, Flickr };

    // prefix replaces "MURALTO_" in the mutex names, so tests do not share the real program's mutexes.
    explicit AppState(std::string mutexPrefix = "MURALTO_");
    ~AppState();
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    // The data folder, ending with "/"; every file of the program is a bare name joined with it.
    std::string DataFolder;

    WallpaperDataSet& table() { return table_; }
    const WallpaperDataSet& table() const { return table_; }

    // Opens (creates when no running copy has them) DBMutex and FlickrMutex.
    void openMutexes();
    // Closes both: waits for whoever is inside the table to leave, then refuses every later wait.
    void closeMutexes();

    // Waits without time limit; Acquired or Abandoned both mean held, and must be released.
    platform::NamedMutex::Wait wait(Mutex which);
    void release(Mutex which);

    // The full names, e.g. "MURALTO_DBMutex".
    std::string mutexName(Mutex which) const;

private:
    struct Slot {
        std::unique_ptr<platform::NamedMutex> mutex;
        std::atomic<bool> open{false};
    };
    Slot& slot(Mutex which) { return which == Mutex::DB ? db_ : flickr_; }
    void close(Slot& s);

    std::string prefix_;
    WallpaperDataSet table_;
    Slot db_;
    Slot flickr_;
};

// Holds one of AppState's mutexes for a scope; granted() is false when the wait failed.
class StateLock {
public:
    StateLock(AppState& state, AppState::Mutex which) : state_(state), which_(which), result_(state.wait(which)) {}
    ~StateLock() {
        if (granted()) {
            state_.release(which_);
        }
    }
    StateLock(const StateLock&) = delete;
    StateLock& operator=(const StateLock&) = delete;

    bool granted() const { return result_ != platform::NamedMutex::Wait::Failed; }

private:
    AppState& state_;
    AppState::Mutex which_;
    platform::NamedMutex::Wait result_;
};

} // namespace library
