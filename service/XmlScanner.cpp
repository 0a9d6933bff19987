#include "service/XmlScanner.h"

#include <cstdint>
#include <cstring>

namespace {

bool isBlank(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isNameStart(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}

// Ends a tag name or an attribute name.
bool endsName(unsigned char c) {
    return isBlank(c) || c == '>' || c == '/' || c == '=' || c == '"' || c == '\'';
}

// Unicode code points of the Windows-1252 bytes 0x80..0x9F. The five bytes Windows-1252 leaves
// unassigned stand for the C1 controls of the same value, as the system's code page tables have it.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

constexpr char kNoEquivalent = '\xBF';

void appendCp1252(std::string& out, uint32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
        out.push_back(static_cast<char>(cp));
        return;
    }
    for (int i = 0; i < 32; ++i) {
        if (kCp1252High[i] == cp) {
            out.push_back(static_cast<char>(0x80 + i));
            return;
        }
    }
    out.push_back(kNoEquivalent);
}

bool isValidCodePoint(uint32_t cp) {
    return cp != 0 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
}

int hexDigit(unsigned char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Decodes one UTF-8 sequence at text[i] (a byte >= 0x80) and moves i past it. An ill-formed sequence
// yields 0 and consumes its longest valid prefix (at least one byte), so the byte that broke it is
// read again as the start of the next character.
uint32_t decodeUtf8(const std::string& text, size_t& i, size_t end) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    int need = 0;
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    uint32_t cp = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0F;
        lower = b0 == 0xE0 ? 0xA0 : 0x80; // no overlong forms
        upper = b0 == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07;
        lower = b0 == 0xF0 ? 0x90 : 0x80;
        upper = b0 == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
    } else {
        ++i;
        return 0;
    }
    size_t j = i + 1;
    for (int k = 0; k < need; ++k, ++j) {
        if (j >= end) {
            i = j;
            return 0;
        }
        const auto b = static_cast<unsigned char>(text[j]);
        if (b < lower || b > upper) {
            i = j;
            return 0;
        }
        cp = (cp << 6) | (b & 0x3F);
        lower = 0x80;
        upper = 0xBF;
    }
    i = j;
    return cp;
}

// Resolves the reference starting at text[i] == '&'. On success appends the character and moves i past
// the ';'; otherwise leaves both alone, and the caller keeps the '&' as text.
bool resolveReference(const std::string& text, size_t& i, size_t end, std::string& out) {
    size_t p = i + 1;
    if (p < end && text[p] == '#') {
        ++p;
        const bool hex = p < end && text[p] == 'x';
        if (hex) {
            ++p;
        }
        uint32_t value = 0;
        size_t digits = 0;
        for (; p < end; ++p, ++digits) {
            const auto c = static_cast<unsigned char>(text[p]);
            const int d = hex ? hexDigit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
            if (d < 0) {
                break;
            }
            // Clamp above the last code point so that long runs of digits cannot overflow.
            value = value > 0x10FFFF ? value : value * (hex ? 16 : 10) + static_cast<uint32_t>(d);
        }
        if (digits == 0 || p >= end || text[p] != ';' || !isValidCodePoint(value)) {
            return false;
        }
        appendCp1252(out, value);
        i = p + 1;
        return true;
    }
    static const struct {
        const char* name;
        char ch;
    } kEntities[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& entity : kEntities) {
        const size_t len = std::strlen(entity.name);
        if (p + len < end && text.compare(p, len, entity.name) == 0 && text[p + len] == ';') {
            out.push_back(entity.ch);
            i = p + len + 1;
            return true;
        }
    }
    return false;
}

// Trims blanks, tabs, CR and LF and reduces every inner run of them to one space.
std::string normalized(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    bool pendingSpace = false;
    for (char c : text) {
        if (isBlank(static_cast<unsigned char>(c))) {
            pendingSpace = !out.empty();
            continue;
        }
        if (pendingSpace) {
            out.push_back(' ');
            pendingSpace = false;
        }
        out.push_back(c);
    }
    return out;
}

bool equalsIgnoreCase(const std::string& a, const char* b) {
    const size_t len = std::strlen(b);
    if (a.size() != len) {
        return false;
    }
    for (size_t i = 0; i < len; ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != b[i]) {
            return false;
        }
    }
    return true;
}

} // namespace

const std::string* TXmlAttrList::Find(const std::string& name) const {
    for (const auto& item : Items) {
        if (item.first == name) {
            return &item.second;
        }
    }
    return nullptr;
}

TXmlScanner::TXmlScanner(std::string text) : Buffer(std::move(text)) {
    StartScan();
}

void TXmlScanner::StartScan() {
    // A byte order mark is no part of the text.
    Pos = Buffer.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    DocumentStart = Pos;
    while (DocumentStart < Buffer.size() && isBlank(static_cast<unsigned char>(Buffer[DocumentStart]))) {
        ++DocumentStart;
    }
    Utf8 = false;
    Kind = TXmlPart::None;
    Name.clear();
    Content.clear();
    Attrs.Clear();
}

bool TXmlScanner::Scan() {
    // Every step below either delivers a part, moves Pos forward, or moves it to the end.
    while (Pos < Buffer.size()) {
        Content.clear();
        Attrs.Clear();
        const bool delivered = StartsMarkup(Pos) ? ScanMarkup() : ScanText();
        if (delivered) {
            return true;
        }
    }
    Kind = TXmlPart::None;
    Content.clear();
    Attrs.Clear();
    return false;
}

bool TXmlScanner::StartsMarkup(size_t pos) const {
    if (Buffer[pos] != '<') {
        return false;
    }
    if (pos + 1 >= Buffer.size()) {
        return true; // a lone '<' at the end is a cut-off tag
    }
    const auto next = static_cast<unsigned char>(Buffer[pos + 1]);
    return next == '!' || next == '?' || next == '/' || isNameStart(next);
}

bool TXmlScanner::ScanMarkup() {
    if (Pos + 1 >= Buffer.size()) {
        return Truncated();
    }
    switch (Buffer[Pos + 1]) {
    case '?':
        return ScanDeclarationOrInstruction();
    case '!':
        return ScanBang();
    case '/':
        return ScanEndTag();
    default:
        return ScanTag();
    }
}

bool TXmlScanner::Truncated() {
    Pos = Buffer.size();
    return false;
}

bool TXmlScanner::ScanText() {
    const size_t begin = Pos;
    size_t end = Buffer.find('<', begin + 1);
    while (end != std::string::npos && !StartsMarkup(end)) {
        end = Buffer.find('<', end + 1);
    }
    if (end == std::string::npos) {
        end = Buffer.size();
    }
    Pos = end;
    Content = Decode(begin, end, true);
    if (NormalizeOn) {
        Content = normalized(Content);
        if (Content.empty()) {
            return false;
        }
    }
    Kind = TXmlPart::Content;
    return true;
}

std::string TXmlScanner::ReadName(size_t& pos) const {
    const size_t begin = pos;
    while (pos < Buffer.size() && !endsName(static_cast<unsigned char>(Buffer[pos]))) {
        ++pos;
    }
    return Decode(begin, pos, false);
}

bool TXmlScanner::ScanTag() {
    size_t pos = Pos + 1;
    std::string name = ReadName(pos);
    bool empty = false;
    if (!ReadAttributes(pos, empty)) {
        return Truncated();
    }
    Pos = pos;
    Name = std::move(name);
    Kind = empty ? TXmlPart::EmptyTag : TXmlPart::StartTag;
    return true;
}

bool TXmlScanner::ReadAttributes(size_t& pos, bool& empty) {
    const size_t size = Buffer.size();
    while (true) {
        while (pos < size && isBlank(static_cast<unsigned char>(Buffer[pos]))) {
            ++pos;
        }
        if (pos >= size) {
            return false;
        }
        const char c = Buffer[pos];
        if (c == '>') {
            ++pos;
            return true;
        }
        if (c == '/') {
            if (pos + 1 >= size) {
                return false;
            }
            if (Buffer[pos + 1] == '>') {
                pos += 2;
                empty = true;
                return true;
            }
            ++pos; // a stray slash inside the tag
            continue;
        }
        std::string name = ReadName(pos);
        if (name.empty()) {
            ++pos; // a stray '=' or quote where a name belongs
            continue;
        }
        size_t p = pos;
        while (p < size && isBlank(static_cast<unsigned char>(Buffer[p]))) {
            ++p;
        }
        std::string value;
        if (p < size && Buffer[p] == '=') {
            ++p;
            while (p < size && isBlank(static_cast<unsigned char>(Buffer[p]))) {
                ++p;
            }
            if (p >= size) {
                return false;
            }
            if (Buffer[p] == '"' || Buffer[p] == '\'') {
                const size_t close = Buffer.find(Buffer[p], p + 1);
                if (close == std::string::npos) {
                    return false;
                }
                value = Decode(p + 1, close, true);
                p = close + 1;
            } else {
                // An unquoted value, as pages of HTML have them, runs to a blank or the tag's end.
                const size_t begin = p;
                while (p < size && !isBlank(static_cast<unsigned char>(Buffer[p])) && Buffer[p] != '>') {
                    ++p;
                }
                value = Decode(begin, p, true);
            }
            pos = p;
        }
        Attrs.Add(std::move(name), std::move(value));
    }
}

bool TXmlScanner::ScanEndTag() {
    size_t pos = Pos + 2;
    std::string name = ReadName(pos);
    const size_t close = Buffer.find('>', pos);
    if (close == std::string::npos) {
        return Truncated();
    }
    Pos = close + 1;
    Name = std::move(name);
    Kind = TXmlPart::EndTag;
    return true;
}

bool TXmlScanner::ScanDeclarationOrInstruction() {
    const size_t close = Buffer.find("?>", Pos + 2);
    if (close == std::string::npos) {
        return Truncated();
    }
    size_t pos = Pos + 2;
    const size_t targetBegin = pos;
    while (pos < close && !endsName(static_cast<unsigned char>(Buffer[pos])) && Buffer[pos] != '?') {
        ++pos;
    }
    const bool declaration = Pos == DocumentStart && Buffer.compare(targetBegin, pos - targetBegin, "xml") == 0;
    if (declaration) {
        // Pseudo-attributes are plain ASCII; read them from a scanner over the declaration alone.
        TXmlScanner inner("<x" + Buffer.substr(pos, close - pos) + ">");
        inner.Scan();
        Attrs = inner.CurAttr();
        const std::string* encoding = Attrs.Find("encoding");
        Utf8 = encoding == nullptr || equalsIgnoreCase(*encoding, "utf-8");
    }
    Content = Decode(targetBegin, close, false);
    Kind = declaration ? TXmlPart::Declaration : TXmlPart::ProcessingInstruction;
    Pos = close + 2;
    return true;
}

bool TXmlScanner::ScanBang() {
    const size_t size = Buffer.size();
    if (Buffer.compare(Pos, 4, "<!--") == 0) {
        const size_t close = Buffer.find("-->", Pos + 4);
        if (close == std::string::npos) {
            return Truncated();
        }
        Content = Decode(Pos + 4, close, false);
        Kind = TXmlPart::Comment;
        Pos = close + 3;
        return true;
    }
    if (Buffer.compare(Pos, 9, "<![CDATA[") == 0) {
        const size_t close = Buffer.find("]]>", Pos + 9);
        if (close == std::string::npos) {
            return Truncated();
        }
        Content = Decode(Pos + 9, close, false);
        Kind = TXmlPart::CData;
        Pos = close + 3;
        return true;
    }
    // A doctype or other markup declaration: find its '>' past quoted strings, an internal subset in
    // brackets and comments inside it. Its text is delivered as it stands and never expanded.
    size_t p = Pos + 2;
    int depth = 0;
    while (p < size) {
        const char c = Buffer[p];
        if (c == '"' || c == '\'') {
            const size_t close = Buffer.find(c, p + 1);
            if (close == std::string::npos) {
                return Truncated();
            }
            p = close + 1;
        } else if (depth > 0 && Buffer.compare(p, 4, "<!--") == 0) {
            const size_t close = Buffer.find("-->", p + 4);
            if (close == std::string::npos) {
                return Truncated();
            }
            p = close + 3;
        } else if (c == '[') {
            ++depth;
            ++p;
        } else if (c == ']') {
            depth -= depth > 0 ? 1 : 0;
            ++p;
        } else if (c == '>' && depth == 0) {
            break;
        } else {
            ++p;
        }
    }
    if (p >= size) {
        return Truncated();
    }
    Content = Decode(Pos + 2, p, false);
    Kind = TXmlPart::Doctype;
    Pos = p + 1;
    return true;
}

std::string TXmlScanner::Decode(size_t begin, size_t end, bool references) const {
    std::string out;
    out.reserve(end - begin);
    size_t i = begin;
    while (i < end) {
        const auto c = static_cast<unsigned char>(Buffer[i]);
        if (c == '&' && references && resolveReference(Buffer, i, end, out)) {
            continue;
        }
        if (c >= 0x80 && Utf8) {
            const uint32_t cp = decodeUtf8(Buffer, i, end);
            if (cp == 0) {
                out.push_back(kNoEquivalent); // an ill-formed sequence
            } else {
                appendCp1252(out, cp);
            }
            continue;
        }
        out.push_back(static_cast<char>(c));
        ++i;
    }
    return out;
}
