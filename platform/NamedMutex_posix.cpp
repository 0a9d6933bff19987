#include "platform/NamedMutex.h"

#include "platform/RuntimeFolder.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// What the backing file holds. A process-shared, robust, recursive pthread mutex does the work: it
// excludes every thread of every process that maps the file, lets its owner take it again, and the
// kernel marks it "owner died" when the holding thread or process ends without releasing it.
struct SharedBlock {
    std::uint64_t magic;
    char bootId[40];
    pthread_mutex_t mutex;
};

// Changes whenever the layout of SharedBlock does.
constexpr std::uint64_t kMagic = 0x4d55524d55543031ULL;

// The identity of the running boot. A backing file on disk survives a crash of the machine with its
// mutex still marked as held by a thread that no longer exists, and nobody would ever mark it abandoned;
// so a block set up in an earlier boot is set up again.
std::string currentBootId() {
    int fd = ::open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    char buf[sizeof(SharedBlock::bootId)] = {};
    ssize_t got = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    std::string id(buf, got > 0 ? static_cast<size_t>(got) : 0);
    while (!id.empty() && (id.back() == '\n' || id.back() == '\0')) {
        id.pop_back();
    }
    return id;
}

bool initialiseMutex(pthread_mutex_t* m) {
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0) {
        return false;
    }
    bool ok = pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED) == 0 &&
              pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST) == 0 &&
              pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0 && pthread_mutex_init(m, &attr) == 0;
    pthread_mutexattr_destroy(&attr);
    return ok;
}

bool lockFile(int fd, int how) {
    int rc;
    do {
        rc = ::flock(fd, how);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

// Maps the block of an open backing file and sets it up when it is new, torn or from an earlier boot.
// The caller holds the file's flock, so two copies never set up the same block at once.
SharedBlock* mapAndSetUp(int fd, off_t size) {
    if (size < static_cast<off_t>(sizeof(SharedBlock)) && ::ftruncate(fd, sizeof(SharedBlock)) != 0) {
        return nullptr;
    }
    void* mem = ::mmap(nullptr, sizeof(SharedBlock), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mem == MAP_FAILED) {
        return nullptr;
    }
    auto* block = static_cast<SharedBlock*>(mem);
    std::string boot = currentBootId();
    bool sameBoot = std::strncmp(block->bootId, boot.c_str(), sizeof block->bootId) == 0;
    if (block->magic != kMagic || !sameBoot) {
        // A creator that died half-way left the magic unset, so the magic is written last.
        block->magic = 0;
        if (!initialiseMutex(&block->mutex)) {
            ::munmap(mem, sizeof(SharedBlock));
            return nullptr;
        }
        std::memset(block->bootId, 0, sizeof block->bootId);
        std::memcpy(block->bootId, boot.data(), std::min(boot.size(), sizeof block->bootId - 1));
        __atomic_store_n(&block->magic, kMagic, __ATOMIC_RELEASE);
    }
    return block;
}

// Opens or creates the backing file and maps its block; nullptr on any failure.
SharedBlock* openBlock(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return nullptr;
    }
    SharedBlock* block = nullptr;
    struct stat st {};
    // Only a regular file of our own: in a shared folder such as /tmp another user could have made it first.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && lockFile(fd, LOCK_EX)) {
        block = mapAndSetUp(fd, st.st_size);
        lockFile(fd, LOCK_UN);
    }
    ::close(fd); // the mapping stays valid without the descriptor
    return block;
}

// Every object of one name in this process shares one mapping: the robust-list bookkeeping of a thread
// expects a mutex to be unlocked at the address it was locked at. Mappings are never removed, because a
// thread may still hold the mutex after the last object naming it is gone.
struct Registry {
    std::mutex lock;
    std::map<std::string, SharedBlock*> blocks;
};

Registry& registry() {
    // Never destroyed: threads still running at exit may open a mutex.
    static Registry* r = [] {
        auto* created = new Registry;
        // A fork while another thread holds the registry lock would leave it locked for good in the child.
        ::pthread_atfork([] { registry().lock.lock(); }, [] { registry().lock.unlock(); },
                         [] { registry().lock.unlock(); });
        return created;
    }();
    return *r;
}

SharedBlock* blockFor(const std::string& path) {
    Registry& reg = registry();
    std::lock_guard<std::mutex> guard(reg.lock);
    auto it = reg.blocks.find(path);
    if (it != reg.blocks.end()) {
        return it->second;
    }
    SharedBlock* block = openBlock(path);
    if (block != nullptr) {
        reg.blocks.emplace(path, block); // a failure is not remembered, so a later object may succeed
    }
    return block;
}

} // namespace

struct NamedMutex::Impl {
    SharedBlock* block = nullptr;
};

NamedMutex::NamedMutex(const std::string& name) {
    try {
        name_ = name;
        impl_ = std::make_unique<Impl>();
        impl_->block = blockFor(backingFile(name));
    } catch (...) {
        // Out of memory while opening: the mutex stays invalid and answers Failed.
    }
}

NamedMutex::~NamedMutex() = default;

bool NamedMutex::valid() const {
    return impl_ != nullptr && impl_->block != nullptr;
}

NamedMutex::Wait NamedMutex::wait() {
    if (!valid()) {
        return Wait::Failed;
    }
    pthread_mutex_t* m = &impl_->block->mutex;
    int rc = ::pthread_mutex_lock(m);
    if (rc == 0) {
        return Wait::Acquired;
    }
    if (rc == EOWNERDEAD) {
        // The previous holder ended without releasing; the waiter takes the mutex over as it is.
        if (::pthread_mutex_consistent(m) == 0) {
            return Wait::Abandoned;
        }
        ::pthread_mutex_unlock(m);
    }
    return Wait::Failed;
}

void NamedMutex::release() {
    if (valid()) {
        // A thread that does not hold the mutex gets EPERM and changes nothing.
        ::pthread_mutex_unlock(&impl_->block->mutex);
    }
}

std::string NamedMutex::backingFile(const std::string& name) {
    const std::string folder = runtimeFolder();
    if (folder.empty()) {
        return {}; // opening "" fails: the mutex answers Failed
    }
    std::string file = "muralto-mutex-" + std::to_string(::geteuid()) + "-";
    for (char c : name) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        file += plain ? c : '_';
    }
    return folder + file;
}

} // namespace platform
