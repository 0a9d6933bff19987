#include "library/AppState.h"

namespace library {

using platform::NamedMutex;

AppState::AppState(std::string mutexPrefix) : prefix_(std::move(mutexPrefix)) {}

AppState::~AppState() = default;

std::string AppState::mutexName(Mutex which) const {
    return prefix_ + (which == Mutex::DB ? "DBMutex" : "FlickrMutex");
}

void AppState::openMutexes() {
    for (Mutex which : {Mutex::DB, Mutex::Flickr}) {
        Slot& s = slot(which);
        if (!s.mutex) {
            s.mutex = std::make_unique<NamedMutex>(mutexName(which));
        }
        s.open = true;
    }
}

void AppState::closeMutexes() {
    // One at a time: no code holds both mutexes at once.
    close(db_);
    close(flickr_);
}

void AppState::close(Slot& s) {
    if (!s.mutex || !s.open) {
        s.open = false;
        return;
    }
    // Taking the mutex once lets a thread that is inside the table finish first; anyone who gets it
    // after us sees the closed state and gives it back.
    NamedMutex::Wait w = s.mutex->wait();
    s.open = false;
    if (w != NamedMutex::Wait::Failed) {
        s.mutex->release();
    }
}

NamedMutex::Wait AppState::wait(Mutex which) {
    Slot& s = slot(which);
    if (!s.open) {
        return NamedMutex::Wait::Failed;
    }
    NamedMutex::Wait w = s.mutex->wait();
    if (w != NamedMutex::Wait::Failed && !s.open) {
        s.mutex->release();
        return NamedMutex::Wait::Failed;
    }
    return w;
}

void AppState::release(Mutex which) {
    Slot& s = slot(which);
    if (s.mutex) {
        s.mutex->release();
    }
}

} // namespace library
