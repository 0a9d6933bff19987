#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// A file written under a temporary name beside its target and moved over the target only once it is
// complete and flushed to disk, so that neither a failure nor a crash leaves half a file under the real
// name, and an old file stays as it was until the new one is whole.
//
// The temporary name is ".<name>.part-<pid>-<random>": hidden, matched by none of the program's listings,
// and naming the process that writes it, so that the data folder's clean-up can tell what a process that
// no longer runs left behind (removeAbandonedTemporaries).
class AtomicFile {
public:
    // What commit does when the target exists.
    enum class Existing { Replace, Keep };

    explicit AtomicFile(std::string target);
    // Removes the temporary file unless it was committed.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file for writing; false with the reason when it cannot be made.
    bool open(std::string& reason);
    // The open temporary file, for writing (null before open and after commit or discard).
    std::FILE* stream() const { return stream_; }
    // Flushes the data to disk, gives the file the usual permissions and moves it to the target, then makes
    // the move durable. With Existing::Keep it fails when the target exists, to the very end. On failure the
    // temporary file is removed, the target is untouched, and the reason is set.
    bool commit(std::string& reason, Existing existing = Existing::Replace);
    // Closes and removes the temporary file.
    void discard();

    const std::string& target() const { return target_; }
    // The temporary file's path (empty before open).
    const std::string& temporaryPath() const { return temporary_; }

private:
    std::string target_;
    std::string temporary_;
    std::FILE* stream_ = nullptr;
};

// Writes bytes to path through an AtomicFile; false with the reason on failure (path is then untouched).
bool writeFileAtomically(const std::string& path, const std::string& bytes, std::string& reason);

// The id of the process that writes a temporary file of that name, when it is one of AtomicFile's names.
std::optional<long> temporaryFileWriter(const std::string& name);

// Removes from the folder every temporary file of AtomicFile whose writer no longer runs (a running
// program's own stay, even another copy's). Returns the names removed.
std::vector<std::string> removeAbandonedTemporaries(const std::string& folder);

} // namespace platform
