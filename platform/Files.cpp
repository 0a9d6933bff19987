/*
 * Small file helpers: reading an environment variable as a string, matching a name against a
 * pattern with * and ?, and copying a file through AtomicFile only when the target does not exist
 * yet.
 */
#include "platform/Files.h"

#include "platform/AtomicFile.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace platform::files {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

bool wildcardMatch(const std::string& pattern, const std::string& name) {
    // Iterative match with backtracking to the last "*".
    size_t p = 0, n = 0, star = std::string::npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = n;
        } else if (star != std::string::npos) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    // Trailing stars match nothing, so "ab*" matches "ab".
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

bool copyNoOverwrite(const std::string& source, const std::string& target) {
    // An existing target returns false before the source is even opened.
    if (exists(target)) {
        return false;
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(source.c_str(), "rb"), std::fclose);
    if (!in) {
        return false;
    }
    AtomicFile out(target);
    std::string reason;
    if (!out.open(reason)) {
        return false;
    }
    char buf[65536];
    std::size_t got = 0;
    while ((got = std::fread(buf, 1, sizeof buf, in.get())) > 0) {
        if (std::fwrite(buf, 1, got, out.stream()) != got) {
            return false;
        }
    }
    return !std::ferror(in.get()) && out.commit(reason, AtomicFile::Existing::Keep);
}

} // namespace platform::files
