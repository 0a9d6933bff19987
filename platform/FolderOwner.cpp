/*
 * Turns a canonical path into a 16-hex-digit key with 64-bit FNV-1a, and releases an OwnerLock
 * when it is destroyed.
 */
#include "platform/FolderOwner.h"

#include <cstdint>

namespace platform {

std::string folderKey(const std::string& canonicalPath) {
    std::uint64_t h = 14695981039346656037ULL; // FNV-1a, 64 bits
    for (unsigned char c : canonicalPath) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    static const char digits[] = "0123456789abcdef";
    std::string key(16, '0');
    // The key is filled from the end, so its first digit holds the hash's top four bits.
    for (int i = 15; i >= 0; --i, h >>= 4) {
        key[static_cast<size_t>(i)] = digits[h & 0xf];
    }
    return key;
}

OwnerLock::OwnerLock(std::string lockFile) : file_(std::move(lockFile)) {}

OwnerLock::~OwnerLock() {
    release();
}

} // namespace platform
