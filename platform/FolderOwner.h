#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Where the owner of a data folder is found: the file whose lock it holds and the name its local server
// listens on. One process at a time owns a data folder's table; the others hand their work to it or wait.
struct OwnerPlace {
    std::string lockFile;
    std::string serverName; // a QLocalServer name
};

// The place of the data folder's owner, in the runtime folder, named for the user and the data folder (its
// canonical path when it exists, so two spellings of one folder meet). Empty names when there is no runtime
// folder.
OwnerPlace ownerPlaceFor(const std::string& dataFolder);

// A short name for a folder's canonical path that stays the same from run to run and build to build.
std::string folderKey(const std::string& canonicalPath);

// A lock that one process holds at a time, on a file. The system lets it go when the holder ends, however
// it ends, and no child the holder starts inherits it.
class OwnerLock {
public:
    enum class Try { Taken, Busy, Failed };

    explicit OwnerLock(std::string lockFile);
    ~OwnerLock();
    OwnerLock(const OwnerLock&) = delete;
    OwnerLock& operator=(const OwnerLock&) = delete;

    // Takes the lock when nobody holds it; never waits. Failed (with problem() saying why) when the lock file
    // cannot be opened, or is not a regular file of this user.
    Try tryTake();
    // Lets the lock go; nothing when it is not held.
    void release();
    bool held() const { return fd_ >= 0; }
    const std::string& problem() const { return problem_; }

private:
    std::string file_;
    std::string problem_;
    int fd_ = -1;              // >= 0 while held
    std::intptr_t handle_ = 0; // the held file's handle where the system gives handles, not descriptors
};

// True when the process at the other end of a connected local socket runs as this user.
bool peerIsSameUser(std::intptr_t socketDescriptor);

} // namespace platform
