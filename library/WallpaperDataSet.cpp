/*
 * Keeps the wallpaper table in memory. rows_ holds each row's cells, addressed by RowId; order_ is
 * a sorted set of keys giving the `dates` order; byId_ maps each Id text to its rows. Every write
 * ends in store, which keeps order_ and byId_ in step when a date or the Id changes, while append
 * and appendRow enter new rows into both. Reads go through value, which checks the row and field
 * first. The typed getters and fieldAsText turn cells into numbers, dates or text, and
 * valueFromText parses text back into a cell.
 */
#include "library/WallpaperDataSet.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory_resource>
#include <tuple>
#include <unordered_map>

namespace library {

namespace {

// Folds only A to Z; other bytes stay as they are, so fieldIndex ignores case for ASCII letters
// only.
std::string lowerAscii(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return s;
}

const char* typeName(FieldType t) {
    switch (t) {
    case FieldType::Text:
        return "text";
    case FieldType::DateTime:
        return "date-time";
    case FieldType::Int32:
        return "integer";
    case FieldType::Float64:
        return "float";
    }
    // Reached only for a value outside the four named types.
    return "?";
}

// The variant alternative each field type keeps its set values in.
bool kindFits(FieldType t, const WallpaperDataSet::Value& v) {
    switch (t) {
    case FieldType::Text:
        return std::holds_alternative<std::string>(v);
    case FieldType::DateTime:
        return std::holds_alternative<std::int64_t>(v);
    case FieldType::Int32:
        return std::holds_alternative<std::int32_t>(v);
    case FieldType::Float64:
        return std::holds_alternative<double>(v);
    }
    // Reached only for a value outside the four named types; a blank cell is handled by the caller
    // before this is asked.
    return false;
}

std::string badText(const std::string& text, const FieldDef& f) {
    return "\"" + text + "\" is not a valid " + typeName(f.type) + " value for field " + f.name;
}

} // namespace

const std::vector<FieldDef>& WallpaperDataSet::schema() {
    // Built once on first use. The order must match the field enum, because cells and the table
    // file address fields by position.
    static const std::vector<FieldDef> fields = {
        {"Id", FieldType::Text, 40},
        {"secret", FieldType::Text, 30},
        {"server", FieldType::Text, 20},
        {"date_imported", FieldType::DateTime, 0},
        {"date_shown", FieldType::DateTime, 0},
        {"URL", FieldType::Text, 100},
        {"width", FieldType::Int32, 0},
        {"height", FieldType::Int32, 0},
        {"filename", FieldType::Text, 40},
        {"skip", FieldType::Int32, 0},
        {"isActive", FieldType::Int32, 0},
        {"rating", FieldType::Float64, 0},
        {"OwnerRealName", FieldType::Text, 40},
        {"OwnerURL", FieldType::Text, 70},
        {"URL_thumb", FieldType::Text, 100},
        {"URL_small", FieldType::Text, 100},
        {"URL_medium", FieldType::Text, 100},
        {"URL_large", FieldType::Text, 100},
        {"Title", FieldType::Text, 30},
        {"farm", FieldType::Text, 10},
        {"secretoriginal", FieldType::Text, 30},
        {"format_o", FieldType::Text, 5},
    };
    return fields;
}

int WallpaperDataSet::fieldIndex(const std::string& name) {
    // Built once from the schema with lowercased names, so "ID", "id" and "Id" all give 0.
    static const std::unordered_map<std::string, int> byName = [] {
        std::unordered_map<std::string, int> m;
        const auto& fields = schema();
        for (std::size_t i = 0; i < fields.size(); ++i) {
            m.emplace(lowerAscii(fields[i].name), static_cast<int>(i));
        }
        return m;
    }();
    auto it = byName.find(lowerAscii(name));
    if (it == byName.end()) {
        throw TableError("Field '" + name + "' not found");
    }
    return it->second;
}

bool WallpaperDataSet::OrderKey::operator<(const OrderKey& o) const {
    // Each flag comes before its date, so a blank date (flag false) sorts before every set date,
    // epoch 0 included. seq then orders rows with equal dates by the order they were added, and
    // row keeps the keys distinct.
    return std::tie(shownSet, shown, importedSet, imported, seq) <
           std::tie(o.shownSet, o.shown, o.importedSet, o.imported, o.seq);
}

// The entries are carved from large blocks of a pool that holds nothing else, so they lie side by side, as
// in a hash map filled on its own, instead of each between one row's cells: ids looked up at random over a
// large table then touch a few megabytes of entries rather than a page of the table's memory each. A
// photo's Id (a dozen digits) fits the string's own buffer, so its text stays in the entry. An entry freed
// when an Id changes goes back to the pool for the next one.
struct WallpaperDataSet::IdIndex {
    IdIndex() = default;
    // The copy's entries live in its own pool. pool is declared before entries, so it is built
    // first and destroyed last.
    IdIndex(const IdIndex& other) : entries(other.entries, &pool) {}
    IdIndex& operator=(const IdIndex&) = delete;

    std::pmr::unsynchronized_pool_resource pool;
    std::pmr::unordered_map<std::string, IdRows> entries{&pool};
};

// The others list is copied deeply, so two tables never share one.
WallpaperDataSet::IdRows::IdRows(const IdRows& other)
    : first(other.first), others(other.others ? std::make_unique<std::vector<RowId>>(*other.others) : nullptr) {}

WallpaperDataSet::WallpaperDataSet() = default;

WallpaperDataSet::~WallpaperDataSet() = default;

// byId_ is copied deeply, so the copy's index draws from a pool of its own.
WallpaperDataSet::WallpaperDataSet(const WallpaperDataSet& other)
    : rows_(other.rows_), order_(other.order_), byId_(other.byId_ ? std::make_unique<IdIndex>(*other.byId_) : nullptr),
      nextSeq_(other.nextSeq_) {}

// The IdIndex moves by pointer, so its address, and with it the map's pointer to its own pool,
// stays the same. clear() then leaves other empty and usable, with seq counting from 0.
WallpaperDataSet::WallpaperDataSet(WallpaperDataSet&& other) noexcept
    : rows_(std::move(other.rows_)), order_(std::move(other.order_)), byId_(std::move(other.byId_)),
      nextSeq_(other.nextSeq_) {
    other.clear();
}

WallpaperDataSet& WallpaperDataSet::operator=(const WallpaperDataSet& other) {
    // A full copy is built first and then moved in, so a copy that throws leaves this table
    // unchanged.
    if (this != &other) {
        *this = WallpaperDataSet(other);
    }
    return *this;
}

WallpaperDataSet& WallpaperDataSet::operator=(WallpaperDataSet&& other) noexcept {
    if (this != &other) {
        rows_ = std::move(other.rows_);
        order_ = std::move(other.order_);
        byId_ = std::move(other.byId_);
        nextSeq_ = other.nextSeq_;
        other.clear();
    }
    return *this;
}

// Dropping byId_ frees the pool and every entry at once.
void WallpaperDataSet::clear() noexcept {
    rows_.clear();
    order_.clear();
    byId_.reset();
    nextSeq_ = 0;
}

WallpaperDataSet::RowId WallpaperDataSet::append() {
    // RowId is the position in rows_, so ids run 0, 1, 2 in the order rows are added.
    RowId id = rows_.size();
    rows_.push_back(Row{std::vector<Value>(field::Count), nextSeq_++});
    // Both dates are blank, so the new row goes after every other blank-dated row and before all
    // dated ones.
    order_.insert(keyOf(id));
    // A blank Id is indexed as "", so findById("") finds rows that have not been given an Id.
    indexId(std::string(), id);
    return id;
}

WallpaperDataSet::RowId WallpaperDataSet::appendRow(std::vector<Value> cells) {
    // The count and every cell are checked before rows_ changes, so a failing row leaves nothing
    // behind.
    if (cells.size() != static_cast<std::size_t>(field::Count)) {
        throw TableError("A row has " + std::to_string(field::Count) + " fields, not " + std::to_string(cells.size()));
    }
    for (int i = 0; i < field::Count; ++i) {
        checkValue(i, cells[static_cast<std::size_t>(i)]);
    }
    const RowId id = rows_.size();
    rows_.push_back(Row{std::move(cells), nextSeq_++});
    // A row that sorts after every other goes in at the hint in constant time; any other finds its place.
    order_.insert(order_.end(), keyOf(id));
    // After checkValue the Id is either text or blank; blank is indexed as "".
    const auto* text = std::get_if<std::string>(&rows_[id].cells[field::Id]);
    indexId(text ? *text : std::string(), id);
    return id;
}

// entries.reserve sizes the buckets for that many distinct Ids; the index is created here if it is
// still null.
void WallpaperDataSet::reserve(std::size_t rows) {
    rows_.reserve(rows);
    if (!byId_) {
        byId_ = std::make_unique<IdIndex>();
    }
    byId_->entries.reserve(rows);
}

std::optional<WallpaperDataSet::RowId> WallpaperDataSet::findById(const std::string& id) const {
    if (!byId_) {
        return std::nullopt;
    }
    auto it = byId_->entries.find(id);
    if (it == byId_->entries.end()) {
        return std::nullopt;
    }
    // When rows share the Id, the first in index order wins.
    RowId best = it->second.first;
    // Each extra row sharing the Id costs one key comparison. With three blank-Id rows, the first
    // and both others are compared by keyOf, and the smallest key wins.
    if (const auto& others = it->second.others) {
        OrderKey bestKey = keyOf(best);
        for (RowId r : *others) {
            OrderKey k = keyOf(r);
            if (k < bestKey) {
                best = r;
                bestKey = k;
            }
        }
    }
    return best;
}

void WallpaperDataSet::indexId(const std::string& id, RowId row) {
    if (!byId_) {
        byId_ = std::make_unique<IdIndex>();
    }
    // try_emplace builds an entry only for an Id not yet present; otherwise the row joins others.
    auto [it, added] = byId_->entries.try_emplace(id, row);
    if (!added) {
        auto& others = it->second.others;
        if (!others) {
            others = std::make_unique<std::vector<RowId>>();
        }
        others->push_back(row);
    }
}

void WallpaperDataSet::unindexId(const std::string& id, RowId row) {
    if (!byId_) {
        return;
    }
    auto it = byId_->entries.find(id);
    if (it == byId_->entries.end()) {
        return;
    }
    IdRows& rows = it->second;
    // With a single row, the entry goes only if it names this row; any other row is not indexed
    // under this Id.
    if (!rows.others) {
        if (rows.first == row) {
            byId_->entries.erase(it);
        }
        return;
    }
    auto& others = *rows.others;
    if (rows.first == row) {
        // For example, with first 3 and others {5, 7}, removing 3 leaves first 7 and others {5}.
        rows.first = others.back();
        others.pop_back();
    } else {
        // Newest rows sit at the end, and a new row gets its Id right after it is appended.
        auto at = std::find(others.rbegin(), others.rend(), row);
        if (at != others.rend()) {
            others.erase(std::next(at).base());
        }
    }
    // Back to one row: the entry alone answers again.
    if (others.empty()) {
        rows.others.reset();
    }
}

std::vector<WallpaperDataSet::RowId> WallpaperDataSet::rowsInOrder() const {
    std::vector<RowId> out;
    out.reserve(order_.size());
    for (const OrderKey& k : order_) {
        out.push_back(k.row);
    }
    return out;
}

void WallpaperDataSet::forEachInOrder(const std::function<void(RowId)>& visit) const {
    for (const OrderKey& k : order_) {
        visit(k.row);
    }
}

void WallpaperDataSet::checkRow(RowId row) const {
    if (row >= rows_.size()) {
        throw TableError("No such row");
    }
}

void WallpaperDataSet::checkField(int field) {
    if (field < 0 || field >= field::Count) {
        throw TableError("No field at position " + std::to_string(field));
    }
}

const WallpaperDataSet::Value& WallpaperDataSet::value(RowId row, int field) const {
    checkRow(row);
    checkField(field);
    // The reference points into rows_, so adding a row may move what it refers to; copy the cell
    // first if rows will be added.
    return rows_[row].cells[static_cast<std::size_t>(field)];
}

bool WallpaperDataSet::isBlank(RowId row, int field) const {
    return std::holds_alternative<std::monostate>(value(row, field));
}

std::string WallpaperDataSet::text(RowId row, int field) const {
    const Value& v = value(row, field);
    if (const auto* s = std::get_if<std::string>(&v)) {
        return *s;
    }
    if (std::holds_alternative<std::monostate>(v)) {
        return std::string();
    }
    // Only numbers and dates get here, and fieldAsText formats them.
    return fieldAsText(row, field);
}

std::int32_t WallpaperDataSet::intValue(RowId row, int field) const {
    const Value& v = value(row, field);
    if (const auto* i = std::get_if<std::int32_t>(&v)) {
        return *i;
    }
    if (std::holds_alternative<std::monostate>(v)) {
        // A blank reads as 0; a double throws even when it is a whole number.
        return 0;
    }
    throw TableError("Field " + schema()[static_cast<std::size_t>(field)].name + " is not an integer");
}

double WallpaperDataSet::floatValue(RowId row, int field) const {
    const Value& v = value(row, field);
    if (const auto* d = std::get_if<double>(&v)) {
        return *d;
    }
    // An integer field reads as a number too: a width of 1920 gives 1920.0.
    if (const auto* i = std::get_if<std::int32_t>(&v)) {
        return *i;
    }
    if (std::holds_alternative<std::monostate>(v)) {
        return 0.0;
    }
    throw TableError("Field " + schema()[static_cast<std::size_t>(field)].name + " is not a number");
}

QDateTime WallpaperDataSet::dateTime(RowId row, int field) const {
    const Value& v = value(row, field);
    if (const auto* ms = std::get_if<std::int64_t>(&v)) {
        return QDateTime::fromMSecsSinceEpoch(*ms, Qt::LocalTime);
    }
    if (std::holds_alternative<std::monostate>(v)) {
        return QDateTime();
    }
    throw TableError("Field " + schema()[static_cast<std::size_t>(field)].name + " is not a date");
}

void WallpaperDataSet::setText(RowId row, int field, const std::string& text) {
    checkField(field);
    const FieldDef& f = schema()[static_cast<std::size_t>(field)];
    if (f.type != FieldType::Text) {
        throw TableError("Field " + f.name + " is not a text field");
    }
    // The text is cut here to f.size bytes rather than refused, so a 45-byte Title stores its
    // first 30. The cut text already passes checkValue's tests, which is why store is called
    // directly.
    store(row, field, text.substr(0, f.size));
}

void WallpaperDataSet::setInt(RowId row, int field, std::int32_t v) {
    setValue(row, field, Value(v));
}

void WallpaperDataSet::setFloat(RowId row, int field, double v) {
    setValue(row, field, Value(v));
}

void WallpaperDataSet::setDateTime(RowId row, int field, const QDateTime& v) {
    if (!v.isValid()) {
        setValue(row, field, Value());
        return;
    }
    // Stored as milliseconds since the epoch, the form that keyOf compares.
    setValue(row, field, Value(std::int64_t{v.toMSecsSinceEpoch()}));
}

void WallpaperDataSet::setBlank(RowId row, int field) {
    setValue(row, field, Value());
}

void WallpaperDataSet::checkValue(int field, const Value& v) {
    checkField(field);
    const FieldDef& f = schema()[static_cast<std::size_t>(field)];
    // A blank fits every field; any other value must be the kind that kindFits names for the
    // field's type.
    if (!std::holds_alternative<std::monostate>(v) && !kindFits(f.type, v)) {
        throw TableError("Field " + f.name + " does not hold " + typeName(f.type) + " values of that kind");
    }
    // Unlike setText, a text that is too long is refused here rather than cut.
    if (const auto* s = std::get_if<std::string>(&v); s && s->size() > f.size) {
        throw TableError("Text of " + std::to_string(s->size()) + " bytes is longer than field " + f.name);
    }
}

void WallpaperDataSet::setValue(RowId row, int field, Value v) {
    checkValue(field, v);
    store(row, field, std::move(v));
}

void WallpaperDataSet::store(RowId row, int field, Value v) {
    // The field is not checked here: each caller has already checked it through checkField,
    // checkValue or valueFromText.
    checkRow(row);
    auto& cell = rows_[row].cells[static_cast<std::size_t>(field)];
    if (field == field::date_shown || field == field::date_imported) {
        // The row's place in the index depends on this field: take it out and put it back.
        order_.erase(keyOf(row));
        cell = std::move(v);
        order_.insert(keyOf(row));
    } else if (field == field::Id) {
        const std::string* old = std::get_if<std::string>(&cell);
        // The row is unindexed under its old text before the cell changes, then indexed under the
        // new one; a blank Id counts as "".
        unindexId(old ? *old : std::string(), row);
        cell = std::move(v);
        const std::string* now = std::get_if<std::string>(&cell);
        indexId(now ? *now : std::string(), row);
    } else {
        cell = std::move(v);
    }
}

WallpaperDataSet::OrderKey WallpaperDataSet::keyOf(RowId row) const {
    const auto& cells = rows_[row].cells;
    const auto* shown = std::get_if<std::int64_t>(&cells[field::date_shown]);
    const auto* imported = std::get_if<std::int64_t>(&cells[field::date_imported]);
    // A blank date becomes 0 with its flag false; operator< compares the flags first, so this 0
    // never mixes with a real date.
    return OrderKey{shown ? *shown : 0,  imported ? *imported : 0, shown != nullptr,
                    imported != nullptr, rows_[row].seq,           row};
}

std::string WallpaperDataSet::fieldAsText(RowId row, int field) const {
    const Value& v = value(row, field);
    if (std::holds_alternative<std::monostate>(v)) {
        return std::string();
    }
    if (const auto* s = std::get_if<std::string>(&v)) {
        return *s;
    }
    if (const auto* i = std::get_if<std::int32_t>(&v)) {
        return std::to_string(*i);
    }
    if (const auto* d = std::get_if<double>(&v)) {
        char buf[64];
        // to_chars gives the shortest text that reads back as the same double: 4.5 becomes "4.5".
        auto res = std::to_chars(buf, buf + sizeof buf, *d);
        return std::string(buf, res.ptr);
    }
    // Only a date is left here; dateTime turns it into local time, which is then formatted with
    // kDateFormat.
    return dateTime(row, field).toString(QString::fromLatin1(kDateFormat)).toStdString();
}

WallpaperDataSet::Value WallpaperDataSet::valueFromText(int field, const std::string& text) {
    checkField(field);
    const FieldDef& f = schema()[static_cast<std::size_t>(field)];
    if (f.type == FieldType::Text) {
        // Text fields never fail: the text is cut to size, as setText does.
        return Value(text.substr(0, f.size));
    }
    if (text.empty()) {
        return Value();
    }
    const char* first = text.data();
    const char* last = text.data() + text.size();
    switch (f.type) {
    case FieldType::Int32: {
        // A leading '+' is skipped because from_chars does not accept one; "+" alone then leaves
        // nothing to parse and fails.
        if (*first == '+') {
            ++first;
        }
        std::int32_t v = 0;
        auto res = std::from_chars(first, last, v);
        // res.ptr != last rejects trailing characters, as in "12x"; an out-of-range value such as
        // "3000000000" fails through ec.
        if (first == last || res.ec != std::errc() || res.ptr != last) {
            throw TableError(badText(text, f));
        }
        return Value(v);
    }
    case FieldType::Float64: {
        double v = 0;
        auto res = std::from_chars(first, last, v);
        // Infinities and NaN are refused even when from_chars parses them.
        if (res.ec != std::errc() || res.ptr != last || !std::isfinite(v)) {
            throw TableError(badText(text, f));
        }
        return Value(v);
    }
    case FieldType::DateTime: {
        // Parsed in local time with the fixed format; text that does not match gives an invalid
        // QDateTime.
        QDateTime dt = QDateTime::fromString(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())),
                                             QString::fromLatin1(kDateFormat));
        if (!dt.isValid()) {
            throw TableError(badText(text, f));
        }
        return Value(std::int64_t{dt.toMSecsSinceEpoch()});
    }
    case FieldType::Text:
        break;
    }
    // Reached only for a type outside the four named ones.
    throw TableError(badText(text, f));
}

void WallpaperDataSet::setFieldFromText(RowId row, int field, const std::string& text) {
    // The row is checked before the text is parsed, and valueFromText throws before store is
    // reached, so a bad row or bad text leaves the table unchanged.
    checkRow(row);
    store(row, field, valueFromText(field, text));
}

} // namespace library
