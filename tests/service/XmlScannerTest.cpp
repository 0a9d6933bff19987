/*
 * Checks TXmlScanner, a pull scanner: each Scan() moves to the next part of the document, and
 * PartType(), CurName(), CurAttr() and CurContent() then describe that part. The first test runs
 * whole documents through xmltrace::trace and compares the result against a table with one line
 * per part. That table covers declarations, doctypes, comments, CDATA, references, markup in HTML
 * style and normalising. The other tests call the scanner directly to check attribute lookup, the
 * pseudo-attributes of the declaration, how attributes are replaced between parts, and rewinding
 * with StartScan().
 */
#include "service/XmlScanner.h"

#include "XmlScannerTrace.h"

#include <gtest/gtest.h>

namespace {

// One table row: a label shown by SCOPED_TRACE on failure, the input, whether SetNormalize is on,
// and the expected describe() lines in order.
struct PartsCase {
    const char* what;
    std::string document;
    bool normalize;
    std::vector<std::string> parts;
};

// Content parts name the last tag seen, empty or end tags included. In "<a>x<b/>y<c>z</c >w</a>",
// "y" follows the empty tag b and so reports b, and "w" follows "</c >" and so reports c, not a.
TEST(XmlScannerTest, DeliversEachPartKindInDocumentOrder) {
    const PartsCase cases[] = {
        {"declaration, both quote kinds, blanks around '='",
         R"(<?xml version="1.0" encoding="utf-8" ?><rsp stat="ok"><photos page='2' total = "30"/></rsp>)",
         true,
         {R"(decl:xml version="1.0" encoding="utf-8" )", "<rsp stat=ok>", "<photos page=2 total=30/>", "</rsp>"}},
        {"doctype with internal subset, comment, processing instruction",
         R"(<!DOCTYPE rsp [<!ENTITY e "a>b"><!-- ] > -->]><!-- a -- note --><?style href="x"?><rsp/>)",
         true,
         {R"(doctype:DOCTYPE rsp [<!ENTITY e "a>b"><!-- ] > -->])", "comment: a -- note ", R"(pi:style href="x")",
          "<rsp/>"}},
        {"content belongs to the most recent tag, end tags included",
         "<a>x<b/>y<c>z</c >w</a>",
         true,
         {"<a>", "text(a):x", "<b/>", "text(b):y", "<c>", "text(c):z", "</c>", "text(c):w", "</a>"}},
        {"normalising trims, collapses inner runs and drops blank content",
         "<a>\n  <t>  one \t\r\n two  </t>\n</a>",
         true,
         {"<a>", "<t>", "text(t):one two", "</t>", "</a>"}},
        {"without normalising every byte of content is kept",
         "<a>\n  <t>  one \t\r\n two  </t>\n</a>",
         false,
         {"<a>", "text(a):\n  ", "<t>", "text(t):  one \t\r\n two  ", "</t>", "text(t):\n", "</a>"}},
        {"CDATA is delivered whole, even empty, and never normalised or resolved",
         "<t><![CDATA[ a  <b> &amp; ]]><![CDATA[]]></t>",
         true,
         {"<t>", "cdata(t): a  <b> &amp; ", "cdata(t):", "</t>"}},
        {"predefined entities and character references in content and attributes",
         R"(<t a="&lt;&amp;&gt;&quot;&apos;" b='&#65;&#x42;&#x63;'>&lt;x&gt; &#169;</t>)",
         true,
         {"<t a=<&>\"' b=ABc>", "text(t):<x> \xA9", "</t>"}},
        {"unknown and malformed references stay as written",
         "<t>&nbsp; &bogus &#; &#xZZ; &#0; &#x110000; &#65 &AMP; a & b &#4294967361;</t>",
         true,
         {"<t>", "text(t):&nbsp; &bogus &#; &#xZZ; &#0; &#x110000; &#65 &AMP; a & b &#4294967361;", "</t>"}},
        {"entities declared in a DTD are never expanded",
         R"(<!DOCTYPE r [<!ENTITY x "EXPANDED"><!ENTITY ext SYSTEM "file:///etc/passwd">]><r a="&x;">&x;&ext;</r>)",
         true,
         {R"(doctype:DOCTYPE r [<!ENTITY x "EXPANDED"><!ENTITY ext SYSTEM "file:///etc/passwd">])", "<r a=&x;>",
          "text(r):&x;&ext;", "</r>"}},
        {"HTML habits: unquoted and bare attributes, a '<' that starts no markup",
         "<td width=100 nowrap>a < b <3</td><br>",
         true,
         {"<td width=100 nowrap=>", "text(td):a < b <3", "</td>", "<br>"}},
        {"a declaration counts only at the start of the document",
         R"(<!-- c --><?xml version="1.0"?><a/>)",
         true,
         {"comment: c ", R"(pi:xml version="1.0")", "<a/>"}},
        {"a byte order mark is skipped and blanks may precede the declaration",
         "\xEF\xBB\xBF \n<?xml version=\"1.0\"?><a/>",
         false,
         {"text(): \n", R"(decl:xml version="1.0")", "<a/>"}},
        {"a stray bracket does not keep a doctype open", "<!DOCTYPE x ]><a/>", true, {"doctype:DOCTYPE x ]", "<a/>"}},
        {"an empty document has no parts", "", true, {}},
    };
    for (const auto& c : cases) {
        // Every row shares one expectation, so the trace label is the only thing that shows which
        // case failed.
        SCOPED_TRACE(c.what);
        // A scan that stops advancing appends "STUCK" inside trace, so the comparison fails
        // instead of looping forever.
        EXPECT_EQ(xmltrace::trace(c.document, c.normalize), c.parts);
    }
}

// Find matches names byte for byte, and duplicate names stay as separate entries.
TEST(XmlScannerTest, AttributeLookupIsExactAndCaseSensitive) {
    TXmlScanner scanner(R"(<photo id="42" ID='upper' title="" id="second"/>)");
    ASSERT_TRUE(scanner.Scan());
    ASSERT_EQ(scanner.PartType(), TXmlPart::EmptyTag);
    const TXmlAttrList& attrs = scanner.CurAttr();
    // Four entries from four written attributes: both "id" entries are kept, and "ID" counts as a
    // different name.
    EXPECT_EQ(attrs.Count(), 4);

    struct Lookup {
        const char* name;
        const char* value; // nullptr: no such attribute
    };
    // Covers a case variant, a prefix of a real name, an attribute that is present but empty, and
    // the empty name.
    const Lookup lookups[] = {
        {"id", "42"}, // the first of two equal names wins
        {"ID", "upper"}, {"Id", nullptr}, {"title", ""}, {"titl", nullptr}, {"", nullptr},
    };
    for (const auto& l : lookups) {
        SCOPED_TRACE(l.name);
        const std::string* found = attrs.Find(l.name);
        if (l.value == nullptr) {
            EXPECT_EQ(found, nullptr);
        } else {
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(*found, l.value);
        }
    }
}

// The declaration exposes version, encoding and standalone through CurAttr, and the attribute list
// is replaced at each part.
TEST(XmlScannerTest, DeclarationCarriesItsPseudoAttributesAndOtherPartsNone) {
    TXmlScanner scanner(R"(<?xml version="1.0" encoding='UTF-8' standalone="yes"?><a x="1">t</a>)");
    ASSERT_TRUE(scanner.Scan());
    ASSERT_EQ(scanner.PartType(), TXmlPart::Declaration);
    ASSERT_NE(scanner.CurAttr().Find("encoding"), nullptr);
    EXPECT_EQ(*scanner.CurAttr().Find("encoding"), "UTF-8");
    EXPECT_EQ(scanner.CurAttr().Count(), 3);
    EXPECT_EQ(scanner.CurName(), ""); // only tags set the current element name

    // The start tag <a x="1"> replaces the three pseudo-attributes with its own single attribute.
    ASSERT_TRUE(scanner.Scan());
    EXPECT_EQ(scanner.CurAttr().Count(), 1);
    ASSERT_TRUE(scanner.Scan());
    // The content "t" carries no attributes, but CurName still names the open element "a".
    ASSERT_EQ(scanner.PartType(), TXmlPart::Content);
    EXPECT_EQ(scanner.CurAttr().Count(), 0);
    EXPECT_EQ(scanner.CurName(), "a");
}

// Once Scan() returns false, PartType stays None and further calls keep failing. StartScan()
// rewinds, and a second pass yields the same parts.
TEST(XmlScannerTest, EndIsFinalUntilRewound) {
    const std::string document = "<?xml version=\"1.0\"?><a>caf\xC3\xA9</a>";
    TXmlScanner scanner(document);
    // Normalising is turned on so that both passes can also be compared with trace(document,
    // true).
    scanner.SetNormalize(true);
    std::vector<std::string> first;
    while (scanner.Scan()) {
        first.push_back(xmltrace::describe(scanner));
    }
    EXPECT_EQ(scanner.PartType(), TXmlPart::None);
    EXPECT_FALSE(scanner.Scan());
    EXPECT_EQ(scanner.PartType(), TXmlPart::None);

    scanner.StartScan();
    std::vector<std::string> second;
    while (scanner.Scan()) {
        second.push_back(xmltrace::describe(scanner));
    }
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, xmltrace::trace(document, true));
}

} // namespace
