/*
 * Scan loops over the buffer, and StartsMarkup chooses between a markup routine and ScanText for
 * each step. Each markup routine finds its closing delimiter, fills Kind, Name, Attrs or Content,
 * and moves Pos past it. When the delimiter is missing, the routine sends Pos to the end, so Scan
 * returns false. Text goes through Decode, which converts UTF-8 only after a declaration at the
 * document's start has set Utf8. Comments, instructions, declarations and doctypes keep only a
 * byte range, which CurContent decodes on first use. StartScan resets the position, the encoding
 * flag and the current part but leaves NormalizeOn as it is.
 */
#include "service/XmlScanner.h"

#include "service/XmlScannerText.h"

#include <cstdint>
#include <cstring>

namespace {

using xmlscan::isBlank;

// Letters, '_', ':' and every byte from 0x80 up can start a name, so a UTF-8 lead byte does.
// Digits, '-' and '.' cannot, so "<1" or "<-" stays text.
bool isNameStart(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}

// Ends a tag name or an attribute name.
bool endsName(unsigned char c) {
    return isBlank(c) || c == '>' || c == '/' || c == '=' || c == '"' || c == '\'';
}

// Folds only the ASCII capitals of a, so b must be lower case: "UTF-8" matches "utf-8".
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

// A linear search from the front, so when a tag repeats an attribute, the first one wins.
const std::string* TXmlAttrList::Find(const std::string& name) const {
    for (const auto& item : Items) {
        if (item.first == name) {
            return &item.second;
        }
    }
    return nullptr;
}

// Owned is declared before Buffer, so it already holds the moved text when Buffer is made to view
// it.
TXmlScanner::TXmlScanner(std::string text) : Owned(std::move(text)), Buffer(Owned) {
    StartScan();
}

TXmlScanner::TXmlScanner(InPlace, std::string_view text) : Buffer(text) {
    StartScan();
}

// The pending raw range is decoded once, without resolving references, into the mutable Content.
// Later calls return the cached string until Scan clears it.
const std::string& TXmlScanner::CurContent() const {
    if (RawPending) {
        Content = Decode(RawBegin, RawEnd, false);
        RawPending = false;
    }
    return Content;
}

void TXmlScanner::SetRawContent(size_t begin, size_t end) {
    RawBegin = begin;
    RawEnd = end;
    RawPending = true;
}

void TXmlScanner::StartScan() {
    // A byte order mark is no part of the text.
    Pos = Buffer.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    DocumentStart = Pos;
    while (DocumentStart < Buffer.size() && isBlank(static_cast<unsigned char>(Buffer[DocumentStart]))) {
        ++DocumentStart;
    }
    // Cleared so that a rescan converts nothing until the declaration has been read again.
    Utf8 = false;
    Kind = TXmlPart::None;
    Name.clear();
    Content.clear();
    RawPending = false;
    Attrs.Clear();
}

bool TXmlScanner::Scan() {
    // Every step below either delivers a part, moves Pos forward, or moves it to the end.
    while (Pos < Buffer.size()) {
        Content.clear();
        RawPending = false;
        Attrs.Clear();
        // A step that delivers nothing has still moved Pos: an empty text after normalising, or a
        // cut-off part that jumped to the end. The loop then tries again or stops.
        const bool delivered = StartsMarkup(Pos) ? ScanMarkup() : ScanText();
        if (delivered) {
            return true;
        }
    }
    Kind = TXmlPart::None;
    Content.clear();
    RawPending = false;
    Attrs.Clear();
    return false;
}

// The caller keeps pos below the buffer size. A '<' followed by a blank or a digit, as in "a < b"
// or "<3", is text, not markup.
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
    // The search starts after begin because Buffer[begin] may itself be a '<' that StartsMarkup
    // rejected. For "1 <2 <b>", the content is "1 <2 ".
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
        xmlscan::normalize(Content);
        if (Content.empty()) {
            // Pos has already moved past the text, so Scan simply goes on to the next part.
            return false;
        }
    }
    Kind = TXmlPart::Content;
    return true;
}

// Can return an empty name, for example for "</>", where the first byte already ends the name.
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

// Returns false only when the buffer ends before the tag closes or a quoted value lacks its
// closing quote. A name without '=' gets an empty value: <a href=x hidden> gives href "x" and
// hidden "".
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
        // pos moves to p only when '=' follows. Otherwise the blanks after a bare name are skipped
        // again at the top of the loop.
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
    // Whatever lies between the name and the '>' is ignored.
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
    // The target must be exactly "xml", case-sensitive, and must sit at DocumentStart.
    // "<?xml-stylesheet ..?>", "<?XML ..?>" and a later "<?xml ..?>" are all processing
    // instructions.
    const bool declaration = Pos == DocumentStart && Buffer.compare(targetBegin, pos - targetBegin, "xml") == 0;
    if (declaration) {
        // Pseudo-attributes are plain ASCII; read them from a scanner over the declaration alone.
        TXmlScanner inner(std::string("<x").append(Buffer.substr(pos, close - pos)).append(">"));
        inner.Scan();
        Attrs = inner.CurAttr();
        const std::string* encoding = Attrs.Find("encoding");
        // A declaration without an encoding counts as UTF-8. Any other name, such as "ISO-8859-1",
        // leaves Utf8 false.
        Utf8 = encoding == nullptr || equalsIgnoreCase(*encoding, "utf-8");
    }
    // The content runs from the target to "?>", for example 'xml version="1.0"'.
    SetRawContent(targetBegin, close);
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
        SetRawContent(Pos + 4, close);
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
    // Quoted strings are skipped at any depth, and comments only inside brackets. A '>' ends the
    // declaration only at depth 0. For <!DOCTYPE a [<!ENTITY b "x>">]>, both the quoted '>' and
    // the '>' at depth 1 are passed over.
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
            // A stray ']' cannot push the depth below zero.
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
    // The content starts after "<!", for example "DOCTYPE a".
    SetRawContent(Pos + 2, p);
    Kind = TXmlPart::Doctype;
    Pos = p + 1;
    return true;
}

std::string TXmlScanner::Decode(size_t begin, size_t end, bool references) const {
    return xmlscan::decodeText(Buffer, begin, end, references, Utf8);
}
