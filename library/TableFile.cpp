/*
 * Turns a WallpaperDataSet into one byte string and back, and handles the file around it. encode
 * writes the schema, the row count and every cell in index order after an empty header slot, then
 * fills in the version, payload length and CRC-32. decode checks those header fields first, then a
 * bounds-checking Reader walks the payload. It builds the rows in a separate table, which replaces
 * the caller's only after the last byte has been read. saveTableFile and loadTableFile join these
 * to the platform's whole-file read and atomic write.
 */
#include "library/TableFile.h"

#include "platform/AtomicFile.h"
#include "platform/Files.h"

#include <cstring>
#include <zlib.h>

namespace library {

namespace {

constexpr char kMagic[8] = {'M', 'U', 'R', 'W', 'D', 'B', '\r', '\n'};
constexpr std::uint32_t kFormatVersion = 1;
// The header's four parts are the magic, a 32-bit version, a 64-bit payload length and a 32-bit
// CRC: 24 bytes in all.
constexpr std::size_t kHeaderSize = 8 + 4 + 8 + 4;

// The standard CRC-32 (as in zip files), over any number of bytes.
std::uint32_t crc32(const char* bytes, std::size_t size) {
    // zlib returns the starting value when given no buffer; crc32_z takes a size_t length, so a
    // payload of any size is summed in one call.
    uLong crc = ::crc32_z(0L, Z_NULL, 0);
    crc = ::crc32_z(crc, reinterpret_cast<const Bytef*>(bytes), size);
    return static_cast<std::uint32_t>(crc);
}

// Appends the low `bytes` bytes of v, least significant first: v = 0x0102 with bytes 2 appends
// 0x02 then 0x01, and any higher bytes are dropped.
void putLE(std::string& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
}

// A 4-byte length, then the bytes with no terminator: "abc" takes 7 bytes.
void putText(std::string& out, const std::string& s) {
    putLE(out, s.size(), 4);
    out += s;
}

// Reads the payload with bounds checks; running past its end means the stored counts lie.
class Reader {
public:
    // Holds a reference to bytes, so the string must outlive the Reader; path only feeds the error
    // text.
    Reader(const std::string& bytes, std::size_t pos, std::string path)
        : bytes_(bytes), pos_(pos), path_(std::move(path)) {}

    // Assembles n bytes least significant first, the reverse of putLE: the bytes 0x34, 0x12 read
    // as 0x1234.
    std::uint64_t le(int n) {
        need(static_cast<std::size_t>(n));
        std::uint64_t v = 0;
        for (int i = 0; i < n; ++i) {
            v |= std::uint64_t{static_cast<unsigned char>(bytes_[pos_ + static_cast<std::size_t>(i)])} << (8 * i);
        }
        pos_ += static_cast<std::size_t>(n);
        return v;
    }
    // The length is checked against maxLen before the bytes are asked for, so a damaged count
    // fails at once as too long.
    std::string text(std::size_t maxLen) {
        std::uint64_t len = le(4);
        if (len > maxLen) {
            fail("a text longer than its field");
        }
        need(static_cast<std::size_t>(len));
        std::string s = bytes_.substr(pos_, static_cast<std::size_t>(len));
        pos_ += static_cast<std::size_t>(len);
        return s;
    }
    // Cannot wrap below zero: pos_ only advances after need has proved that the bytes are there.
    std::size_t left() const { return bytes_.size() - pos_; }
    [[noreturn]] void fail(const std::string& why) const {
        throw TableError("The table file \"" + path_ + "\" is damaged: " + why);
    }

private:
    void need(std::size_t n) const {
        if (left() < n) {
            fail("its content ends early");
        }
    }
    const std::string& bytes_;
    std::size_t pos_;
    std::string path_;
};

std::string encode(const WallpaperDataSet& table) {
    const auto& fields = WallpaperDataSet::schema();
    std::string payload(kHeaderSize, '\0'); // the header's place, filled in at the end
    putLE(payload, fields.size(), 4);
    for (const FieldDef& f : fields) {
        putLE(payload, static_cast<std::uint8_t>(f.type), 1);
        putLE(payload, f.size, 4);
        putText(payload, f.name);
    }
    // Rows follow in forEachInOrder order, which lets decode append each one at the end of the
    // index.
    putLE(payload, table.rowCount(), 8);
    table.forEachInOrder([&](WallpaperDataSet::RowId row) {
        // Each cell is a 0 byte when blank; otherwise it is a 1 byte and the value in the width of
        // its variant kind. checkValue ties each kind to one field type, so the kind alone picks
        // the form.
        for (int i = 0; i < field::Count; ++i) {
            const auto& v = table.value(row, i);
            if (std::holds_alternative<std::monostate>(v)) {
                payload.push_back(0);
                continue;
            }
            payload.push_back(1);
            if (const auto* s = std::get_if<std::string>(&v)) {
                putText(payload, *s);
            } else if (const auto* ms = std::get_if<std::int64_t>(&v)) {
                putLE(payload, static_cast<std::uint64_t>(*ms), 8);
            } else if (const auto* n = std::get_if<std::int32_t>(&v)) {
                // A negative integer goes through its unsigned form: -1 is written as four 0xFF
                // bytes.
                putLE(payload, static_cast<std::uint32_t>(*n), 4);
            } else {
                // Only a double is left; its bits are copied unchanged, so every value, -0.0
                // included, reads back bit for bit.
                std::uint64_t bits = 0;
                double d = std::get<double>(v);
                std::memcpy(&bits, &d, sizeof bits);
                putLE(payload, bits, 8);
            }
        }
    });

    // The header goes in front of the payload in place: a table's payload can be tens of megabytes.
    std::string header(kMagic, sizeof kMagic);
    putLE(header, kFormatVersion, 4);
    // The length and CRC cover the payload only, from byte 24 on, and never the header.
    putLE(header, payload.size() - kHeaderSize, 8);
    putLE(header, crc32(payload.data() + kHeaderSize, payload.size() - kHeaderSize), 4);
    payload.replace(0, kHeaderSize, header);
    return payload;
}

void decode(WallpaperDataSet& table, const std::string& bytes, const std::string& path) {
    // The magic is checked first, so a file of some other kind is reported as such rather than as
    // damaged.
    if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
        throw TableError("The file \"" + path + "\" is not a wallpaper table");
    }
    if (bytes.size() < kHeaderSize) {
        throw TableError("The table file \"" + path + "\" is truncated");
    }
    Reader header(bytes, sizeof kMagic, path);
    auto version = static_cast<std::uint32_t>(header.le(4));
    if (version != kFormatVersion) {
        throw TableError("The table file \"" + path + "\" has format version " + std::to_string(version) +
                         ", which this program cannot read");
    }
    std::uint64_t length = header.le(8);
    auto crc = static_cast<std::uint32_t>(header.le(4));
    // At least kHeaderSize bytes are known to be present here, so the subtraction cannot wrap. A
    // payload shorter than stated is truncation; a longer one is damage.
    if (bytes.size() - kHeaderSize < length) {
        throw TableError("The table file \"" + path + "\" is truncated");
    }
    if (bytes.size() - kHeaderSize > length) {
        header.fail("unexpected bytes after its content");
    }
    // The CRC runs over the bytes actually present, which by now number exactly length.
    if (crc32(bytes.data() + kHeaderSize, bytes.size() - kHeaderSize) != crc) {
        header.fail("checksum mismatch");
    }

    Reader in(bytes, kHeaderSize, path);
    const auto& fields = WallpaperDataSet::schema();
    // The stored schema must match ours field for field: name, type and size, in order. The loop
    // stops at the first difference and reads no further, and a differing count skips it
    // altogether.
    std::uint64_t fieldCount = in.le(4);
    bool same = fieldCount == fields.size();
    for (std::uint64_t i = 0; same && i < fieldCount; ++i) {
        auto type = static_cast<std::uint8_t>(in.le(1));
        auto size = static_cast<std::uint32_t>(in.le(4));
        std::string name = in.text(255);
        const FieldDef& f = fields[static_cast<std::size_t>(i)];
        same = name == f.name && type == static_cast<std::uint8_t>(f.type) && size == f.size;
    }
    if (!same) {
        throw TableError("The table file \"" + path + "\" holds a different set of fields than this program uses");
    }

    std::uint64_t rowCount = in.le(8);
    // Every row takes at least one byte per field; a larger count cannot be true.
    if (rowCount > in.left() / fields.size()) {
        // With 220 bytes left and 22 fields, at most 10 rows can fit. Refusing more also keeps
        // reserve below from asking for memory that a lying count alone names.
        in.fail("its row count is too large");
    }
    // Rows are built in a table of their own, so any failure below leaves the caller's table as it
    // was.
    WallpaperDataSet loaded;
    loaded.reserve(static_cast<std::size_t>(rowCount));
    for (std::uint64_t r = 0; r < rowCount; ++r) {
        // A row is read whole and added once: the file holds the rows in index order, so each goes straight
        // to the end of the index instead of being placed again for every date.
        std::vector<WallpaperDataSet::Value> cells(field::Count);
        for (int i = 0; i < field::Count; ++i) {
            // A presence byte other than 0 or 1 counts as damage.
            auto present = in.le(1);
            if (present == 0) {
                continue;
            }
            if (present != 1) {
                in.fail("a bad cell marker");
            }
            WallpaperDataSet::Value& cell = cells[static_cast<std::size_t>(i)];
            const FieldDef& f = fields[static_cast<std::size_t>(i)];
            // Each value is read in the form its schema field takes, with text limited to the
            // field's size, so appendRow's own checks pass for every cell read here.
            switch (f.type) {
            case FieldType::Text:
                cell = in.text(f.size);
                break;
            case FieldType::DateTime:
                cell = static_cast<std::int64_t>(in.le(8));
                break;
            case FieldType::Int32:
                // The reverse of encode's cast: 0xFFFFFFFF comes back as -1.
                cell = static_cast<std::int32_t>(static_cast<std::uint32_t>(in.le(4)));
                break;
            case FieldType::Float64: {
                std::uint64_t bits = in.le(8);
                double d = 0;
                std::memcpy(&d, &bits, sizeof d);
                cell = d;
                break;
            }
            }
        }
        loaded.appendRow(std::move(cells));
    }
    if (in.left() != 0) {
        in.fail("unexpected bytes after its rows");
    }
    // The move comes only after every check, so the caller's table changes all at once or not at
    // all.
    table = std::move(loaded);
}

// The platform reports a failure with a reason text instead of throwing; here it becomes a
// TableError.
std::string readWhole(const std::string& path) {
    std::string bytes;
    std::string reason;
    if (!platform::files::readWhole(path, bytes, reason)) {
        throw TableError("Cannot read the table file \"" + path + "\": " + reason);
    }
    return bytes;
}

} // namespace

void saveTableFile(const WallpaperDataSet& table, const std::string& path) {
    std::string reason;
    // encode runs to the end before the write starts, so the atomic write receives the whole file
    // at once.
    if (!platform::writeFileAtomically(path, encode(table), reason)) {
        throw TableError("Cannot save the table file \"" + path + "\": " + reason);
    }
}

void loadTableFile(WallpaperDataSet& table, const std::string& path) {
    decode(table, readWhole(path), path);
}

std::string moveDamagedTableAside(const std::string& path) {
    constexpr int kMostCopies = 1000;
    // The first name tried is path + ".damaged", then ".damaged-2" up to "-1000". The loop also
    // stops once the file is gone, so a file missing from the start gives an empty result.
    for (int copy = 1; copy <= kMostCopies && platform::files::exists(path); ++copy) {
        const std::string aside = path + ".damaged" + (copy == 1 ? std::string() : "-" + std::to_string(copy));
        // A failed rename is taken to mean the name is in use, and the next number is tried.
        if (platform::files::renameNoReplace(path, aside)) {
            return aside;
        }
    }
    return {};
}

} // namespace library
