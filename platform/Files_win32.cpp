/*
 * Windows versions of the file helpers. Paths stay 8-bit strings that are widened for each wide
 * Win32 call, and names found are narrowed back. Either "\\" or "/" counts as a separator. The
 * listing asks for every entry and applies wildcardMatch itself, then sorts with listedBefore.
 */
#include "platform/Files.h"

#include "platform/Utf16_win32.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <windows.h>

namespace platform::files {

namespace {

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

DWORD attributesOf(const std::string& path) {
    return path.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(win32::widen(path).c_str());
}

bool isFolder(const std::string& path) {
    const DWORD a = attributesOf(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Case-blind as the file system compares names, then by the exact text so that the order is total.
bool listedBefore(const std::string& a, const std::string& b) {
    const std::wstring wa = win32::widen(a);
    const std::wstring wb = win32::widen(b);
    // With TRUE, CompareStringOrdinal compares code units without case, and the -1 lengths mean
    // each string ends at its terminator.
    const int c = ::CompareStringOrdinal(wa.c_str(), -1, wb.c_str(), -1, TRUE);
    return c != CSTR_EQUAL ? c == CSTR_LESS_THAN : a < b;
}

} // namespace

bool exists(const std::string& path) {
    return attributesOf(path) != INVALID_FILE_ATTRIBUTES;
}

bool isFile(const std::string& path) {
    const DWORD a = attributesOf(path);
    // Anything that is neither a folder nor a device counts as a file.
    return a != INVALID_FILE_ATTRIBUTES && (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

bool createFolderWithParents(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    // Every prefix that ends before a separator, from the top; a drive ("C:") or the root fails harmlessly.
    for (std::size_t i = 1; i <= path.size(); ++i) {
        // Starting at 1 means a leading separator never yields an empty prefix; "C:\\a\\b" gives
        // the prefixes "C:", "C:\\a" and "C:\\a\\b".
        if (i == path.size() || isSeparator(path[i])) {
            ::CreateDirectoryW(win32::widen(path.substr(0, i)).c_str(), nullptr);
        }
    }
    // Failures of CreateDirectoryW, such as those for prefixes that already exist, are ignored,
    // and only this check decides the result.
    return isFolder(path);
}

std::vector<std::string> list(const std::string& folder, const std::string& pattern) {
    std::vector<std::string> names;
    std::string base = folder.empty() ? std::string(".\\") : folder;
    // The trailing separator lets "*" search inside the folder, so "C:\\data" becomes
    // "C:\\data\\*".
    if (!isSeparator(base.back())) {
        base += '\\';
    }
    WIN32_FIND_DATAW found{};
    // FindExInfoBasic leaves the short 8.3 names unfilled; only cFileName is read.
    HANDLE search = ::FindFirstFileExW(win32::widen(base + "*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                       nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        std::string name = win32::narrow(found.cFileName);
        if (name != "." && name != ".." && wildcardMatch(pattern, name)) {
            names.push_back(std::move(name));
        }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    std::sort(names.begin(), names.end(), listedBefore);
    return names;
}

bool remove(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    const std::wstring wide = win32::widen(path);
    // DeleteFileW fails on a folder, and then removal as an empty folder is tried.
    return ::DeleteFileW(wide.c_str()) || ::RemoveDirectoryW(wide.c_str());
}

std::string folderOf(const std::string& path) {
    // The colon counts as well, so "C:x.txt" gives "C:" and "C:\\a\\b.txt" gives "C:\\a\\".
    const auto last = path.find_last_of("\\/:");
    return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

bool readWhole(const std::string& path, std::string& bytes, std::string& reason) {
    bytes.clear();
    std::FILE* in = ::_wfopen(win32::widen(path).c_str(), L"rb");
    if (in == nullptr) {
        reason = std::strerror(errno);
        return false;
    }
    char buf[65536];
    std::size_t got = 0;
    while ((got = std::fread(buf, 1, sizeof buf, in)) > 0) {
        bytes.append(buf, got);
    }
    // fread returns 0 both at end of file and on error, and ferror tells the two apart.
    const bool failed = std::ferror(in) != 0;
    if (failed) {
        reason = std::strerror(errno);
    }
    std::fclose(in);
    return !failed;
}

// MOVEFILE_WRITE_THROUGH makes the call return only once the move has reached the disk.
bool rename(const std::string& from, const std::string& to) {
    return ::MoveFileExW(win32::widen(from).c_str(), win32::widen(to).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool renameNoReplace(const std::string& from, const std::string& to) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the new name exists.
    return ::MoveFileExW(win32::widen(from).c_str(), win32::widen(to).c_str(), MOVEFILE_WRITE_THROUGH) != 0;
}

} // namespace platform::files
