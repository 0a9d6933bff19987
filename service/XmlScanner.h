#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The kinds of part the scanner delivers, one per Scan step.
enum class TXmlPart {
    None,                  // before the first part or after the end
    Declaration,           // <?xml version=".." encoding=".."?>
    Comment,               // <!-- .. -->
    ProcessingInstruction, // <?target ..?>
    Doctype,               // <!DOCTYPE ..> and any other <!..> markup declaration
    StartTag,              // <name ..>
    EmptyTag,              // <name ../>
    EndTag,                // </name>
    Content,               // text between tags
    CData,                 // <![CDATA[ .. ]]>
};

// The attributes of one tag in document order.
class TXmlAttrList {
public:
    // Number of attributes.
    int Count() const { return static_cast<int>(Items.size()); }
    // Name of the attribute at a 0-based index below Count.
    const std::string& Name(int index) const { return Items[static_cast<size_t>(index)].first; }
    // Value of the attribute at a 0-based index below Count, references resolved.
    const std::string& Value(int index) const { return Items[static_cast<size_t>(index)].second; }
    // The value of the first attribute with exactly this name (case-sensitive), or nullptr when there is none.
    const std::string* Find(const std::string& name) const;
    // Removes every attribute.
    void Clear() { Items.clear(); }
    // Appends an attribute.
    void Add(std::string name, std::string value) { Items.emplace_back(std::move(name), std::move(value)); }

private:
    std::vector<std::pair<std::string, std::string>> Items;
};

// A pull scanner over one byte buffer holding an XML reply. Each Scan delivers the next part. Text in
// names, attribute values and content has its character and entity references resolved (the five
// predefined entities and &#N; / &#xN;; anything else stays as written, and nothing from a DTD is ever
// expanded). When the document's declaration names UTF-8, or names no encoding, text is converted from
// UTF-8 to Windows-1252, with 0xBF for a character that has no Windows-1252 byte; before such a
// declaration, and in a document without one, bytes pass through unchanged.
// Malformed input never throws: a part cut off by the end of the buffer ends the scan.
class TXmlScanner {
public:
    // Scans a copy of the text; positioned before the first part, normalising off.
    explicit TXmlScanner(std::string text);
    // Scans the text where it lies, without a copy: it must stay as it is while the scanner lives.
    struct InPlace {};
    TXmlScanner(InPlace, std::string_view text);
    // The scanner may look into text of its own, which would not move with it.
    TXmlScanner(const TXmlScanner&) = delete;
    TXmlScanner& operator=(const TXmlScanner&) = delete;

    // Switches normalising on or off: content is trimmed, inner runs of blanks, tabs, CR and LF become
    // one space, and content left empty is skipped. CDATA sections are never normalised.
    void SetNormalize(bool on) { NormalizeOn = on; }
    // True when normalising is on.
    bool Normalize() const { return NormalizeOn; }

    // Goes back before the first part.
    void StartScan();
    // Moves to the next part; false when the buffer holds no further complete part.
    bool Scan();

    // Kind of the current part.
    TXmlPart PartType() const { return Kind; }
    // Name of the most recently scanned start, empty-element or end tag; content parts leave it alone,
    // so a reader knows whose text it is given.
    const std::string& CurName() const { return Name; }
    // Text of a content or CDATA part; the inner text of a comment, processing instruction, declaration
    // or doctype (decoded only when asked for: readers skip those parts, and a comment may be large);
    // empty for tags.
    const std::string& CurContent() const;
    // Attributes of the current start or empty-element tag (pseudo-attributes for a declaration);
    // empty for every other part.
    const TXmlAttrList& CurAttr() const { return Attrs; }

    // The buffer being scanned.
    std::string_view Text() const { return Buffer; }

private:
    bool StartsMarkup(size_t pos) const;
    bool ScanMarkup();
    bool ScanText();
    bool ScanTag();
    bool ScanEndTag();
    bool ScanDeclarationOrInstruction();
    bool ScanBang();
    bool ReadAttributes(size_t& pos, bool& empty);
    bool Truncated();
    std::string ReadName(size_t& pos) const;
    std::string Decode(size_t begin, size_t end, bool references) const;
    // Delivers the raw text [begin, end) of a markup part as its content, decoded on first use.
    void SetRawContent(size_t begin, size_t end);

    std::string Owned;       // the copy that the first constructor scans
    std::string_view Buffer; // the text scanned
    size_t Pos = 0;
    size_t DocumentStart = 0; // a declaration counts only here, after a byte order mark and blanks
    bool NormalizeOn = false;
    bool Utf8 = false; // set by a declaration that names UTF-8 or no encoding
    TXmlPart Kind = TXmlPart::None;
    std::string Name;
    mutable std::string Content;
    // A markup part's text not yet decoded into Content: [RawBegin, RawEnd) of Buffer.
    mutable bool RawPending = false;
    size_t RawBegin = 0;
    size_t RawEnd = 0;
    TXmlAttrList Attrs;
};
