/*
 * Tests the scanner's text conversion. When the document opens with an XML declaration naming
 * UTF-8 or no encoding, possibly after a byte order mark, UTF-8 in attributes, content and names
 * becomes single Windows-1252 bytes. Characters with no such byte and broken sequences become
 * 0xBF. Without a declaration, or with another encoding named, bytes pass through, but numeric
 * references still become Windows-1252. A helper puts the same text in an attribute and in content
 * so both paths are checked alike.
 */
#include "service/XmlScanner.h"

#include <gtest/gtest.h>

namespace {

const std::string kUtf8 = R"(<?xml version="1.0" encoding="UTF-8"?>)";
const std::string kUtf8Lower = R"(<?xml version="1.0" encoding='utf-8'?>)";
const std::string kNoEncoding = R"(<?xml version="1.0"?>)";
const std::string kLatin1 = R"(<?xml version="1.0" encoding="ISO-8859-1"?>)";
const std::string kNone;
// A comment before the declaration makes it not count, so no conversion happens.
const std::string kLateDeclaration = R"(<!-- x --><?xml version="1.0" encoding="UTF-8"?>)";
const std::string kBomUtf8 = "\xEF\xBB\xBF" + kUtf8;

struct EncodingCase {
    const char* what;
    // A reference to one of the prologs above, which live for the whole run.
    const std::string& prolog;
    std::string text;     // as the reply carries it
    std::string expected; // as the readers get it
};

// The text of the "t" element's attribute "a" and of its content, both from the same source bytes.
std::pair<std::string, std::string> attributeAndContent(const std::string& document) {
    TXmlScanner scanner(document);
    std::pair<std::string, std::string> found{"<none>", "<none>"};
    while (scanner.Scan()) {
        if (scanner.PartType() == TXmlPart::StartTag && scanner.CurName() == "t" && scanner.CurAttr().Find("a")) {
            found.first = *scanner.CurAttr().Find("a");
        } else if (scanner.PartType() == TXmlPart::Content && scanner.CurName() == "t") {
            found.second = scanner.CurContent();
        }
    }
    return found;
}

TEST(XmlScannerEncodingTest, ConvertsUtf8ToWindows1252OnlyWhenTheDeclarationAllowsIt) {
    // U+0080 gives 0xBF because 0x80 belongs to the euro sign. Each byte of an overlong, surrogate
    // or out-of-range sequence becomes its own 0xBF. A lead byte cut short by "x" gives one 0xBF
    // and keeps the "x". The reference &#129;, however, gives byte 0x81.
    const EncodingCase cases[] = {
        {"UTF-8 named", kUtf8, "Caf\xC3\xA9", "Caf\xE9"},
        {"encoding name in lower case", kUtf8Lower, "Caf\xC3\xA9", "Caf\xE9"},
        {"declaration naming no encoding", kNoEncoding, "Caf\xC3\xA9", "Caf\xE9"},
        {"byte order mark before the declaration", kBomUtf8, "Caf\xC3\xA9", "Caf\xE9"},
        {"euro sign lands in 0x80", kUtf8, "\xE2\x82\xAC", "\x80"},
        {"curly quotes and dash from the 0x80-0x9F range", kUtf8, "\xE2\x80\x9Cx\xE2\x80\x9D\xE2\x80\x94",
         "\x93x\x94\x97"},
        {"Latin-1 range is one byte each", kUtf8, "\xC2\xA0\xC3\xBF", "\xA0\xFF"},
        {"U+0080 has no Windows-1252 byte", kUtf8, "\xC2\x80", "\xBF"},
        {"CJK character", kUtf8, "a\xE6\x97\xA5z", "a\xBFz"},
        {"character outside the basic plane", kUtf8, "\xF0\x9F\x98\x80", "\xBF"},
        {"lone continuation byte", kUtf8, "a\x80z", "a\xBFz"},
        {"lead byte cut short by an ASCII byte", kUtf8, "\xC3x", "\xBFx"},
        {"lead byte cut short by the end of the text", kUtf8, "x\xE2\x82", "x\xBF"},
        {"overlong forms", kUtf8, "\xC0\xAF\xE0\x80\xAF\xF0\x8F\xBF\xBF", "\xBF\xBF\xBF\xBF\xBF\xBF\xBF\xBF\xBF"},
        {"encoded surrogate", kUtf8, "\xED\xA0\x80", "\xBF\xBF\xBF"},
        {"beyond U+10FFFF", kUtf8, "\xF4\x90\x80\x80", "\xBF\xBF\xBF\xBF"},
        {"character references with conversion", kUtf8, "&#8364;&#x65E5;&#129;&#233;", "\x80\xBF\x81\xE9"},
        {"no declaration: bytes pass through", kNone, "Caf\xC3\xA9\x80\xFF", "Caf\xC3\xA9\x80\xFF"},
        {"no declaration: references still become Windows-1252", kNone, "&#8364;&#233;&#x65E5;", "\x80\xE9\xBF"},
        {"another encoding named: bytes pass through", kLatin1, "Caf\xE9 \xC3\xA9", "Caf\xE9 \xC3\xA9"},
        {"a declaration after other markup is ignored", kLateDeclaration, "Caf\xC3\xA9", "Caf\xC3\xA9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [attribute, content] = attributeAndContent(c.prolog + "<t a=\"" + c.text + "\">" + c.text + "</t>");
        EXPECT_EQ(attribute, c.expected);
        EXPECT_EQ(content, c.expected);
    }
}

TEST(XmlScannerEncodingTest, NamesAreConvertedLikeText) {
    TXmlScanner scanner(kUtf8 + "<caf\xC3\xA9 \xC3\xA9t\xC3\xA9=\"1\"/>");
    ASSERT_TRUE(scanner.Scan());
    // The first part is the declaration, the second the empty tag.
    ASSERT_TRUE(scanner.Scan());
    EXPECT_EQ(scanner.CurName(), "caf\xE9");
    ASSERT_EQ(scanner.CurAttr().Count(), 1);
    EXPECT_EQ(scanner.CurAttr().Name(0), "\xE9t\xE9");
}

TEST(XmlScannerEncodingTest, RewindingForgetsTheDeclaration) {
    // The same scanner object must not carry the conversion into a second pass that starts over.
    TXmlScanner scanner(kUtf8 + "<t>\xC3\xA9</t>");
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        // Both passes must give 0xE9: StartScan goes back to the start and the declaration is read
        // again.
        scanner.StartScan();
        std::string content;
        while (scanner.Scan()) {
            if (scanner.PartType() == TXmlPart::Content) {
                content = scanner.CurContent();
            }
        }
        EXPECT_EQ(content, "\xE9");
    }
}

} // namespace
