/*
 * Holds the platform-independent half of AtomicFile: writing a whole buffer in one go, and
 * recognising the temporary names that open creates.
 */
#include "platform/AtomicFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

constexpr const char* kPartInfix = ".part-";

} // namespace

bool writeFileAtomically(const std::string& path, const std::string& bytes, std::string& reason) {
    AtomicFile file(path);
    if (!file.open(reason)) {
        return false;
    }
    // On a short write the early return lets the AtomicFile destructor remove the temporary, so
    // the path stays untouched.
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.stream()) != bytes.size()) {
        reason = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return file.commit(reason);
}

std::optional<long> temporaryFileWriter(const std::string& name) {
    // ".<name>.part-<pid>-<six characters>"
    const std::size_t infix = name.rfind(kPartInfix);
    // Example: ".db.part-1234-Ab12Cd" finds the infix at 3 and leaves "1234-Ab12Cd". That has its
    // dash at 4, is all digits before it and has six characters after, so it gives 1234. rfind
    // keeps a target name that itself contains ".part-" working, and infix >= 2 requires at least
    // one name character after the dot.
    if (name.size() < 2 || name[0] != '.' || infix == std::string::npos || infix < 2) {
        return std::nullopt;
    }
    const std::string rest = name.substr(infix + std::strlen(kPartInfix));
    const std::size_t dash = rest.find('-');
    // A dash at 1 to 9 allows one to nine digits, which always fit in a long. find_first_not_of
    // returning the dash's position proves that everything before it is a digit.
    if (dash == std::string::npos || dash == 0 || dash > 9 || rest.size() - dash - 1 != 6 ||
        rest.find_first_not_of("0123456789") != dash) {
        return std::nullopt;
    }
    return std::atol(rest.substr(0, dash).c_str());
}

} // namespace platform
