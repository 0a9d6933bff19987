#pragma once

#include "library/WallpaperDataSet.h"

#include <string>

namespace library {

// The table file: a binary form of our own holding the schema and every row, blanks included.
//
// Layout, little-endian: the 8-byte magic "MURWDB\r\n", a 32-bit format version, the 64-bit length of the
// payload, the CRC-32 of the payload, then the payload: the field count, each field's type, size and
// name, the row count, and each row's cells in schema order (a presence byte, then the value).

// Writes the table to path as a platform::AtomicFile, so a crash or a full disk never leaves half a table
// under the real name. Throws TableError; the old file is then untouched.
void saveTableFile(const WallpaperDataSet& table, const std::string& path);

// Replaces the table's rows with the file's. A missing, truncated or damaged file, an unknown format
// version or a stored schema that differs from ours throws TableError and leaves the table unchanged.
void loadTableFile(WallpaperDataSet& table, const std::string& path);

// Moves an unreadable table file aside, so it is kept and the save at exit does not overwrite it: to
// path + ".damaged", or when that name is taken by an earlier one, to path + ".damaged-2", "-3", ... Never
// replaces a file. Returns the new path, empty when the file could not be moved.
std::string moveDamagedTableAside(const std::string& path);

} // namespace library
