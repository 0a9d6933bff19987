#pragma once

#include <string>

namespace testsupport {

// A fresh folder under the system's temporary folder, removed with everything in it at scope end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder's path, ending with the system's separator ("/", on Windows "\\").
    const std::string& path() const { return path_; }
    // path() + name.
    std::string file(const std::string& name) const { return path_ + name; }

private:
    std::string path_;
};

// Writes bytes to a file, replacing it; throws on failure.
void writeFile(const std::string& path, const std::string& bytes);
// Reads a whole file; throws when it cannot be read.
std::string readFile(const std::string& path);

} // namespace testsupport
