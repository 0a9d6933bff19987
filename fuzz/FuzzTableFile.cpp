// Loads arbitrary bytes as a table file. A damaged file must be refused with TableError and leave the table
// as it was; a file that loads must save and load again to the very same cells.
//
// The file carries a checksum over its payload, which random changes almost never keep right. So an input
// that begins with 'P' is taken as a payload alone and given a correct header here; every other input is
// the whole file as it stands.
#include "library/TableFile.h"
#include "library/WallpaperDataSet.h"

#include "FuzzScratch.h"

#include <QDateTime>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <zlib.h>

namespace {

using library::WallpaperDataSet;

void putLE(std::string& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
}

// The file the table writes around a payload: magic, format version 1, length, checksum.
std::string withHeader(const unsigned char* payload, std::size_t size) {
    std::string file("MURWDB\r\n", 8);
    putLE(file, 1, 4);
    putLE(file, size, 8);
    putLE(file, static_cast<std::uint32_t>(crc32_z(crc32_z(0L, Z_NULL, 0), payload, size)), 4);
    file.append(reinterpret_cast<const char*>(payload), size);
    return file;
}

bool sameCells(const WallpaperDataSet& a, const WallpaperDataSet& b) {
    if (a.rowCount() != b.rowCount()) {
        return false;
    }
    const auto rowsA = a.rowsInOrder();
    const auto rowsB = b.rowsInOrder();
    for (std::size_t r = 0; r < rowsA.size(); ++r) {
        for (int f = 0; f < library::field::Count; ++f) {
            const auto& va = a.value(rowsA[r], f);
            const auto& vb = b.value(rowsB[r], f);
            // Compare floats by their bits: a stored NaN must come back as the same NaN.
            if (va.index() != vb.index()) {
                return false;
            }
            if (const auto* da = std::get_if<double>(&va)) {
                if (std::memcmp(da, std::get_if<double>(&vb), sizeof(double)) != 0) {
                    return false;
                }
            } else if (!(va == vb)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::ScratchFolder folder;
    const std::string path = folder.file("input.wdb");
    if (size > 0 && data[0] == 'P') {
        const std::string file = withHeader(data + 1, size - 1);
        fuzzsupport::writeBytes(path, reinterpret_cast<const unsigned char*>(file.data()), file.size());
    } else {
        fuzzsupport::writeBytes(path, data, size);
    }

    // A table with one known row, which a refused file must leave in place.
    WallpaperDataSet table;
    const auto row = table.append();
    table.setText(row, library::field::Id, "before");
    try {
        library::loadTableFile(table, path);
    } catch (const library::TableError&) {
        if (table.rowCount() != 1 || table.text(0, library::field::Id) != "before") {
            fuzzsupport::finding("a refused table file changed the table");
        }
        return 0;
    }

    // Every lookup still works on what was loaded.
    for (const auto r : table.rowsInOrder()) {
        const std::string id = table.text(r, library::field::Id);
        const auto found = table.findById(id);
        if (!found || table.text(*found, library::field::Id) != id) {
            fuzzsupport::finding("a loaded row cannot be found by its Id");
        }
        for (int f = 0; f < library::field::Count; ++f) {
            (void)table.fieldAsText(r, f);
        }
    }

    const std::string again = folder.file("again.wdb");
    library::saveTableFile(table, again);
    WallpaperDataSet reloaded;
    library::loadTableFile(reloaded, again);
    if (!sameCells(table, reloaded)) {
        fuzzsupport::finding("a loaded table saved and loaded again differs");
    }
    return 0;
}
