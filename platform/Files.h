#pragma once

#include <string>
#include <vector>

// The file helpers the program needs: environment, folders, wildcard listing, delete and copy.
namespace platform::files {

// The value of an environment variable, empty when unset.
std::string env(const char* name);

// True when something (file, folder, anything) exists at the path.
bool exists(const std::string& path);

// True when a regular file exists at the path.
bool isFile(const std::string& path);

// Creates the folder and every missing parent; true when the folder exists afterwards.
bool createFolderWithParents(const std::string& path);

// Bare names of the entries of a folder whose names match a wildcard pattern ("*" any run, "?" one
// character; matched with case, as the file system stores names). Every kind of entry is listed, folders
// and hidden ones included. Sorted ascending by name without regard to case, so that the listing order
// is the same on every file system.
std::vector<std::string> list(const std::string& folder, const std::string& pattern);

// True when the name matches the wildcard pattern.
bool wildcardMatch(const std::string& pattern, const std::string& name);

// Deletes a file (or an empty folder); true on success.
bool remove(const std::string& path);

// Copies a file; fails when the target already exists. The copy is written as an AtomicFile, so a failed
// copy leaves nothing under the target's name.
bool copyNoOverwrite(const std::string& source, const std::string& target);

// Reads a whole file into bytes; false with the system's reason when it cannot be read.
bool readWhole(const std::string& path, std::string& bytes, std::string& reason);

// Renames a file, replacing what the new name held; true on success (errno says why not).
bool rename(const std::string& from, const std::string& to);

// Renames a file only when nothing has the new name, to the very end; true on success.
bool renameNoReplace(const std::string& from, const std::string& to);

// The directory part of a path, with its trailing "/" ("" when there is none).
std::string folderOf(const std::string& path);

} // namespace platform::files
