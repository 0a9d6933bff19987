#include "support/TempDir.h"

#include <cstdlib>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace testsupport {

TempDir::TempDir() {
    // Not std::filesystem::temp_directory_path(): it reads "TEMP", which the tests set for the program.
    const char* tmpdir = std::getenv("TMPDIR");
    std::string base = std::string(tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp") + "/muralto-test-XXXXXX";
    std::vector<char> buf(base.begin(), base.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = std::string(buf.data()) + "/";
}

} // namespace testsupport
