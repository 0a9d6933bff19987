#include "platform/NamedMutex.h"

#include "platform/Utf16_win32.h"

#include <windows.h>

namespace platform {

// A kernel mutex of the name: it is re-entrant for its owning thread and excludes every other thread and
// process, and Windows marks it abandoned when its owner ends holding it.
struct NamedMutex::Impl {
    HANDLE handle = nullptr;
    ~Impl() {
        if (handle != nullptr) {
            ::CloseHandle(handle);
        }
    }
};

NamedMutex::NamedMutex(const std::string& name) {
    try {
        name_ = name;
        impl_ = std::make_unique<Impl>();
        // Not owned at creation; when another copy made it first, this opens the same mutex.
        impl_->handle = ::CreateMutexW(nullptr, FALSE, win32::widen(name).c_str());
    } catch (...) {
        // Out of memory while opening: the mutex stays invalid and answers Failed.
    }
}

NamedMutex::~NamedMutex() = default;

bool NamedMutex::valid() const {
    return impl_ != nullptr && impl_->handle != nullptr;
}

NamedMutex::Wait NamedMutex::wait() {
    if (!valid()) {
        return Wait::Failed;
    }
    switch (::WaitForSingleObject(impl_->handle, INFINITE)) {
    case WAIT_OBJECT_0:
        return Wait::Acquired;
    case WAIT_ABANDONED:
        // The holder ended without releasing; the waiter now owns it.
        return Wait::Abandoned;
    default:
        return Wait::Failed;
    }
}

void NamedMutex::release() {
    if (valid()) {
        // A thread that does not own the mutex gets an error and changes nothing.
        ::ReleaseMutex(impl_->handle);
    }
}

std::string NamedMutex::backingFile(const std::string& name) {
    // No file carries it: the kernel object has the name itself.
    return name;
}

} // namespace platform
