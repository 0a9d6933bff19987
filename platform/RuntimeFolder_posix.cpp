#include "platform/RuntimeFolder.h"

#include "platform/Files.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::string withSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

// A folder (not a link to one) of this user that nobody else may enter.
bool isPrivateFolderOfOurs(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

} // namespace

std::string runtimeFolderFrom(const std::string& xdgRuntimeDir, const std::string& userRuntimeBase,
                              const std::string& temporaryBase) {
    if (!xdgRuntimeDir.empty()) {
        return withSlash(xdgRuntimeDir);
    }
    const std::string uid = std::to_string(::geteuid());
    const std::string session = withSlash(userRuntimeBase) + uid;
    if (isPrivateFolderOfOurs(session)) {
        return session + "/";
    }
    // In a folder everybody writes to, somebody else may have made the name first: only a folder of ours,
    // closed to others, is used.
    const std::string own = withSlash(temporaryBase) + "muralto-" + uid;
    if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) {
        return {};
    }
    return isPrivateFolderOfOurs(own) ? own + "/" : std::string();
}

std::string runtimeFolder() {
    return runtimeFolderFrom(files::env("XDG_RUNTIME_DIR"), "/run/user", "/tmp");
}

} // namespace platform
