/*
 * POSIX folder ownership. The lock file and socket are named in the runtime folder from the
 * effective user id and the key of the folder's resolved path. The lock is an flock held while its
 * descriptor stays open.
 */
#include "platform/FolderOwner.h"

#include "platform/RuntimeFolder.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::string canonical(const std::string& folder) {
    char resolved[PATH_MAX];
    // A folder that realpath cannot resolve, such as one not yet made, is keyed by its path as
    // given.
    if (::realpath(folder.c_str(), resolved) == nullptr) {
        return folder;
    }
    std::string path = resolved;
    // realpath gives no trailing "/" except for the root, so one is added and every resolved
    // folder ends alike.
    if (path.back() != '/') {
        path += '/';
    }
    return path;
}

} // namespace

OwnerPlace ownerPlaceFor(const std::string& dataFolder) {
    const std::string runtime = runtimeFolder();
    if (runtime.empty()) {
        return {};
    }
    const std::string base =
        runtime + "muralto-" + std::to_string(::geteuid()) + "-" + folderKey(canonical(dataFolder));
    return {base + ".owner", base + ".socket"};
}

OwnerLock::Try OwnerLock::tryTake() {
    if (held()) {
        return Try::Taken;
    }
    if (file_.empty()) {
        problem_ = "there is no private runtime folder for the lock";
        return Try::Failed;
    }
    // O_NOFOLLOW refuses a symbolic link at the lock path, and 0600 keeps a new file private.
    const int fd = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        problem_ = file_ + ": " + std::strerror(errno);
        return Try::Failed;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        problem_ = file_ + ": not a file of this user";
        ::close(fd);
        return Try::Failed;
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // EWOULDBLOCK means another process holds the lock, so the result is Busy with no problem
        // text, and the descriptor is closed.
        const bool busy = errno == EWOULDBLOCK;
        problem_ = busy ? std::string() : file_ + ": " + std::strerror(errno);
        ::close(fd);
        return busy ? Try::Busy : Try::Failed;
    }
    fd_ = fd;
    problem_.clear();
    return Try::Taken;
}

void OwnerLock::release() {
    if (fd_ >= 0) {
        ::close(fd_); // closing the only descriptor lets the lock go
        fd_ = -1;
    }
}

bool peerIsSameUser(std::intptr_t socketDescriptor) {
    struct ucred cred {};
    // SO_PEERCRED gives the peer's credentials from when the connection was made.
    socklen_t size = sizeof cred;
    return ::getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 &&
           cred.uid == ::geteuid();
}

} // namespace platform
