/*
 * Tests for saving and loading the wallpaper table file: round trips, files from earlier builds,
 * refusal of any cut or changed byte, error texts, schema mismatches, replacing a file on save,
 * and moving damaged files aside. sampleTable gives rows covering each field type and edge value,
 * and rowsOf flattens a table in index order, so comparing two results checks both the cells and
 * the order. crc32 and reseal let a test change payload bytes and then repair the checksum, so the
 * load gets past the checksum and reaches the check the test is aiming at.
 */
#include "library/TableFile.h"

#include "LibraryTestUtil.h"
#include "platform/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>

using library::TableError;
using library::WallpaperDataSet;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;
namespace field = library::field;
using librarytest::at;

namespace {

// Header: bytes 0-7 magic, 8-11 version, 12-19 length, 20-23 CRC. The payload runs from byte 24 to
// the end, and the CRC covers only that part.
constexpr size_t kPayloadAt = 24; // magic 8, version 4, length 8, CRC 4

// A plain bitwise CRC-32 (the zip/PNG one), to re-seal payloads the tests change on purpose.
std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) {
            // 0u - (crc & 1) is all ones when the low bit is set and zero when it is not, so the
            // polynomial is XORed in only for a set bit, with no branch. For example, crc & 1 == 1
            // gives a mask of 0xFFFFFFFF, which keeps all of 0xEDB88320.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// Precondition: the file holds at least 24 bytes; a shorter one makes substr or the index writes
// go out of range. The CRC is recomputed over the payload as it stands now.
void reseal(std::string& file) {
    std::uint32_t crc = crc32(file.substr(kPayloadAt));
    for (int i = 0; i < 4; ++i) {
        // Written least significant byte first: a CRC of 0x11223344 becomes bytes 20-23 = 44 33 22
        // 11.
        file[20 + static_cast<size_t>(i)] = static_cast<char>((crc >> (8 * i)) & 0xFF);
    }
}

// A small table with every field type, blanks, empty text, extreme numbers and equal index keys.
WallpaperDataSet sampleTable() {
    WallpaperDataSet t;
    auto imported = t.append();
    t.setText(imported, field::Id, "53001234567");
    t.setText(imported, field::secret, "a1b2c3");
    t.setText(imported, field::server, "65535");
    t.setDateTime(imported, field::date_imported, at("2023-04-05 06:07:08"));
    t.setText(imported, field::URL, "https://example.test/65535/53001234567_a1b2c3_o.jpg");
    // The int32 extremes check that numbers keep their full range through a save and load.
    t.setInt(imported, field::width, std::numeric_limits<std::int32_t>::max());
    t.setInt(imported, field::height, std::numeric_limits<std::int32_t>::min());
    t.setText(imported, field::filename, "53001234567_o.jpg");

    auto touched = t.append();
    t.setText(touched, field::Id, "42");
    // Forty bytes above 0x7F check that text goes through as bytes without change.
    t.setText(touched, field::OwnerRealName, std::string(40, '\xE9'));
    // Empty text, unlike a field never set, is not blank; the round trip has to keep that
    // difference.
    t.setText(touched, field::OwnerURL, "");
    t.setInt(touched, field::isActive, 0);
    t.setFloat(touched, field::rating, 0.1);

    auto picked = t.append();
    t.setText(picked, field::Id, "7");
    t.setDateTime(picked, field::date_shown, at("2024-01-02 03:04:05"));
    // An extreme negative double, next to the small fraction 0.1 above.
    t.setFloat(picked, field::rating, -1e300);
    t.setInt(picked, field::isActive, 1);

    auto twin = t.append(); // same (blank) dates as "42": the order between them must survive
    t.setText(twin, field::Id, "43");
    return t;
}

// Each row's full cells in rowsInOrder order, so a mismatch in order shows up as unequal results
// even when the cells agree.
std::vector<std::vector<WallpaperDataSet::Value>> rowsOf(const WallpaperDataSet& t) {
    std::vector<std::vector<WallpaperDataSet::Value>> rows;
    for (auto row : t.rowsInOrder()) {
        rows.push_back(librarytest::cellsOf(t, row));
    }
    return rows;
}

TEST(TableFile, EmptyTableRoundTripsWithItsSchema) {
    TempDir dir;
    const std::string path = dir.file("WallpaperDB_093.wdb");
    library::saveTableFile(WallpaperDataSet(), path);

    const std::string bytes = readFile(path);
    // Every schema field name is in the saved bytes, so even a file with no rows carries its
    // schema.
    for (const auto& f : WallpaperDataSet::schema()) {
        EXPECT_NE(bytes.find(f.name), std::string::npos) << f.name;
    }
    // Loading into a table that already has rows replaces them: afterwards there are none and "42"
    // is gone.
    WallpaperDataSet loaded = sampleTable();
    library::loadTableFile(loaded, path);
    EXPECT_EQ(loaded.rowCount(), 0u);
    EXPECT_FALSE(loaded.findById("42"));
    // A row added after the load is found by Id, so the lookup is usable after a load.
    auto row = loaded.append();
    loaded.setFieldFromText(row, WallpaperDataSet::fieldIndex("id"), "1");
    EXPECT_EQ(loaded.findById("1"), row);
}

TEST(TableFile, RowsRoundTripWithEveryTypeBlanksAndOrder) {
    TempDir dir;
    const std::string path = dir.file("WallpaperDB_093.wdb");
    const WallpaperDataSet original = sampleTable();
    library::saveTableFile(original, path);

    WallpaperDataSet loaded;
    library::loadTableFile(loaded, path);
    ASSERT_EQ(loaded.rowCount(), original.rowCount());
    EXPECT_EQ(rowsOf(loaded), rowsOf(original));

    // The loaded table is a working table: lookups and the index follow later changes.
    auto row = loaded.findById("42");
    ASSERT_TRUE(row);
    // OwnerURL was set to empty text and URL_thumb never set: blank and empty come back as
    // different.
    EXPECT_FALSE(loaded.isBlank(*row, field::OwnerURL));
    EXPECT_TRUE(loaded.isBlank(*row, field::URL_thumb));
    // A date_shown later than every other moves the row to the end of the order, so the loaded
    // index still follows changes.
    loaded.setDateTime(*row, field::date_shown, at("2030-01-01 00:00:00"));
    EXPECT_EQ(loaded.rowsInOrder().back(), *row);
}

// Files that earlier builds wrote keep loading, and what a save writes carries the standard CRC-32 of its
// payload, which is what every earlier build checks.
TEST(TableFile, FilesOfEarlierBuildsLoadAndSavesCarryTheStandardChecksum) {
    for (const auto& [name, rows] :
         std::vector<std::pair<std::string, size_t>>{{"empty.wdb", 0}, {"four-rows.wdb", 4}}) {
        SCOPED_TRACE(name);
        TempDir dir;
        const std::string path = dir.file("WallpaperDB_093.wdb");
        // Fixture files written by earlier builds, copied under the real table file name.
        writeFile(path, readFile(std::string(MURALTO_TEST_DATA) + "/tables/" + name));
        WallpaperDataSet loaded;
        ASSERT_NO_THROW(library::loadTableFile(loaded, path));
        EXPECT_EQ(loaded.rowCount(), rows);

        library::saveTableFile(loaded, path);
        std::string saved = readFile(path);
        // The checksum bytes as this save wrote them; reseal recomputes them with the test's own
        // CRC, and equality shows the save used the same CRC-32.
        const std::string written = saved.substr(20, 4);
        reseal(saved);
        EXPECT_EQ(saved.substr(20, 4), written);
        WallpaperDataSet again;
        library::loadTableFile(again, path);
        EXPECT_EQ(rowsOf(again), rowsOf(loaded));
    }
}

TEST(TableFile, EveryCutOrSingleByteChangeIsRefusedAndTheTableKept) {
    TempDir dir;
    const std::string path = dir.file("t.wdb");
    library::saveTableFile(sampleTable(), path);
    const std::string good = readFile(path);

    // The target starts with one row; every refused load must leave exactly that row, still found
    // by Id.
    WallpaperDataSet target;
    auto keep = target.append();
    target.setText(keep, field::Id, "keep");
    // Returns the TableError text, or "(loaded)" when the load did not throw; any other exception
    // type passes through and fails the test.
    auto refused = [&](const std::string& bytes) {
        writeFile(path, bytes);
        try {
            library::loadTableFile(target, path);
        } catch (const TableError& e) {
            EXPECT_EQ(target.rowCount(), 1u);
            EXPECT_EQ(target.findById("keep"), keep);
            return std::string(e.what());
        }
        return std::string("(loaded)");
    };

    // Every prefix, from the empty file to one byte short. A cut inside the magic may be reported
    // as a foreign file rather than as truncated.
    for (size_t n = 0; n < good.size(); ++n) {
        std::string message = refused(good.substr(0, n));
        EXPECT_TRUE(message.find("truncated") != std::string::npos ||
                    message.find("not a wallpaper table") != std::string::npos)
            << "cut at " << n << ": " << message;
    }
    for (size_t i = 0; i < good.size(); ++i) {
        std::string bytes = good;
        // XOR 0x10 changes one bit of each byte in turn, so header, length, CRC and payload each
        // get one changed byte, and each must be refused.
        bytes[i] = static_cast<char>(bytes[i] ^ 0x10);
        EXPECT_NE(refused(bytes), "(loaded)") << "changed byte " << i;
    }
    // A single extra zero byte after a valid file is refused as well.
    EXPECT_NE(refused(good + '\0'), "(loaded)");
}

TEST(TableFile, ErrorTextsNameTheFault) {
    TempDir dir;
    const std::string path = dir.file("t.wdb");
    library::saveTableFile(sampleTable(), path);
    const std::string good = readFile(path);

    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;
        const char* expected;
    };
    const Case cases[] = {
        {"other file", [](std::string& b) { b = "GIF89a and more bytes than a header"; }, "not a wallpaper table"},
        {"newer version", [](std::string& b) { b[8] = 2; }, "format version 2"},
        {"cut short", [](std::string& b) { b.resize(b.size() - 3); }, "truncated"},
        {"flipped payload byte", [](std::string& b) { b[b.size() / 2] ^= 0x01; }, "checksum"},
        {"trailing bytes", [](std::string& b) { b += "xx"; }, "damaged"},
    };
    for (const Case& c : cases) {
        std::string bytes = good;
        c.damage(bytes);
        writeFile(path, bytes);
        WallpaperDataSet t;
        try {
            library::loadTableFile(t, path);
            ADD_FAILURE() << c.name << ": loaded";
        } catch (const TableError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << c.name << ": " << e.what();
            // Every error text also names the file's path.
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << c.name;
        }
    }
    WallpaperDataSet t;
    // A file that does not exist also gives TableError, not some other exception.
    EXPECT_THROW(library::loadTableFile(t, dir.file("missing.wdb")), TableError);
}

TEST(TableFile, AStoredSchemaThatDiffersFromOursIsRefused) {
    TempDir dir;
    const std::string path = dir.file("t.wdb");
    library::saveTableFile(WallpaperDataSet(), path);
    const std::string good = readFile(path);
    // Per field: type (1 byte), size (4), name length (4), name.
    const size_t name = good.find("secretoriginal");
    ASSERT_NE(name, std::string::npos);

    const std::vector<std::pair<const char*, std::function<void(std::string&)>>> cases = {
        {"renamed field", [&](std::string& b) { b[name] = 'S'; }},
        {"other size", [&](std::string& b) { b[name - 8] = 31; }},
        {"other type", [&](std::string& b) { b[name - 9] = 3; }},
        {"one more field", [&](std::string& b) { b[kPayloadAt] = 23; }},
    };
    for (const auto& [what, change] : cases) {
        std::string bytes = good;
        change(bytes);
        // Without a new checksum the load would stop with a "checksum" error before it ever
        // compares the schema.
        reseal(bytes);
        writeFile(path, bytes);
        WallpaperDataSet t;
        try {
            library::loadTableFile(t, path);
            ADD_FAILURE() << what << ": loaded";
        } catch (const TableError& e) {
            EXPECT_NE(std::string(e.what()).find("different set of fields"), std::string::npos)
                << what << ": " << e.what();
        }
    }
    // The resealing itself is sound: an unchanged payload resealed still loads.
    std::string same = good;
    // Control case: if this failed, the refusals above could come from reseal rather than from the
    // schema check.
    reseal(same);
    writeFile(path, same);
    WallpaperDataSet t;
    EXPECT_NO_THROW(library::loadTableFile(t, path));
}

TEST(TableFile, SaveReplacesTheFileAndLeavesNoStrayFiles) {
    TempDir dir;
    const std::string path = dir.file("WallpaperDB_093.wdb");
    library::saveTableFile(WallpaperDataSet(), path);
    // Saving over an existing file replaces it: the listing shows only the table, with no
    // temporary file left.
    library::saveTableFile(sampleTable(), path);
    EXPECT_EQ(platform::files::list(dir.path(), "*"), std::vector<std::string>{"WallpaperDB_093.wdb"});
    WallpaperDataSet loaded;
    library::loadTableFile(loaded, path);
    // The four rows of sampleTable, not the empty first save.
    EXPECT_EQ(loaded.rowCount(), 4u);
}

TEST(TableFile, AFailedSaveKeepsTheOldFile) {
    TempDir dir;
    const std::string path = dir.file("WallpaperDB_093.wdb");
    library::saveTableFile(sampleTable(), path);
    const std::string old = readFile(path);

    // A name so long that no temporary name fits beside it: the write fails before the old file is touched.
    const std::string longPath = dir.file(std::string(240, 'w'));
    writeFile(longPath, "the old table");
    // The old content is still there after the failed save, so nothing was written over it.
    EXPECT_THROW(library::saveTableFile(sampleTable(), longPath), TableError);
    EXPECT_EQ(readFile(longPath), "the old table");
    ASSERT_TRUE(platform::files::remove(longPath));

    // A folder in place of the table: the rename fails and the temporary file is removed again.
    const std::string folderTarget = dir.file("sub");
    ASSERT_TRUE(std::filesystem::create_directory(folderTarget));
    writeFile(folderTarget + "/inside", "x");
    EXPECT_THROW(library::saveTableFile(sampleTable(), folderTarget), TableError);
    // The temporary file is gone after the failed rename; the folder and the earlier table are the
    // only entries.
    EXPECT_EQ(platform::files::list(dir.path(), "*"), (std::vector<std::string>{"sub", "WallpaperDB_093.wdb"}));

    // A missing folder.
    EXPECT_THROW(library::saveTableFile(sampleTable(), dir.file("gone/WallpaperDB_093.wdb")), TableError);
    // Saving does not create a missing folder.
    EXPECT_FALSE(platform::files::exists(dir.file("gone")));
}

TEST(TableFile, EachDamagedFileIsMovedAsideUnderANameOfItsOwn) {
    TempDir dir;
    const std::string path = dir.file("WallpaperDB_093.wdb");
    writeFile(path, "first broken table");
    // The first file moved aside takes ".damaged"; later ones take "-2", "-3" and so on.
    EXPECT_EQ(library::moveDamagedTableAside(path), path + ".damaged");
    writeFile(path, "second broken table");
    EXPECT_EQ(library::moveDamagedTableAside(path), path + ".damaged-2");
    writeFile(path + ".damaged-3", "kept by hand");
    writeFile(path, "third broken table");
    // "-3" is already taken, so the move goes on to "-4" instead of writing over it.
    EXPECT_EQ(library::moveDamagedTableAside(path), path + ".damaged-4");
    EXPECT_FALSE(platform::files::exists(path));
    EXPECT_EQ(readFile(path + ".damaged"), "first broken table");
    EXPECT_EQ(readFile(path + ".damaged-2"), "second broken table");
    EXPECT_EQ(readFile(path + ".damaged-3"), "kept by hand");
    EXPECT_EQ(readFile(path + ".damaged-4"), "third broken table");
    // With no file at the path, nothing is moved and the result is empty.
    EXPECT_EQ(library::moveDamagedTableAside(path), ""); // nothing left to move
}

} // namespace
