/*
 * Tests TFlickrXml::Parse, which checks a reply for the two failure forms before letting a derived
 * class's ReadXml read it. On a good reply the caller's error record is emptied, ReadXml runs once
 * with a normalising scanner in Parser, Parser is null again afterwards and Xml holds the reply.
 * On a failed reply the record gets the code, the message and the reply with a CR put before each
 * line feed. EFlickrError is then raised with the text "code=msg", and ReadXml never runs.
 * ProbeReader and AttributeReader record what they saw so each test can check it.
 */
#include "service/FlickrXml.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// A reader in the shape of the real ones: attributes of "photos", content of any element.
class ProbeReader : public TFlickrXml {
public:
    // Records each run and the scanner's state at the start. It then reads page and title from a
    // photos tag that has attributes, and keeps every content part as "name:content".
    void ReadXml() override {
        ++Runs;
        NormalizingDuringRead = Parser != nullptr && Parser->Normalize();
        ScannedText = Parser->Text().data();
        while (Parser->Scan()) {
            const bool tag = Parser->PartType() == TXmlPart::StartTag || Parser->PartType() == TXmlPart::EmptyTag;
            if (tag && Parser->CurName() == "photos" && Parser->CurAttr().Count() > 0) {
                ReadIntAttr("page", Page);
                ReadStrAttr("title", Title);
            } else if (Parser->PartType() == TXmlPart::Content) {
                Texts.push_back(Parser->CurName() + ":" + Parser->CurContent());
            }
        }
        // Lets a test throw after the scan, to check that the exception leaves Parse and the
        // scanner is still released.
        if (ThrowAtEnd) {
            throw std::runtime_error("reader failed");
        }
    }

    int Runs = 0;
    bool NormalizingDuringRead = false;
    const char* ScannedText = nullptr; // where the scanner read the reply
    bool ThrowAtEnd = false;
    // Sentinel values: they survive when the reader never runs or the attribute is absent.
    int32_t Page = -2;
    std::string Title = "untouched";
    std::vector<std::string> Texts;
};

// A filled record; tests start from it to show that Parse overwrites or empties every field.
const TFlickrError kStale{"old reply", "99", "old message"};

void expectEmpty(const TFlickrError& error) {
    EXPECT_EQ(error.Response, "");
    EXPECT_EQ(error.Code, "");
    EXPECT_EQ(error.Msg, "");
}

TEST(FlickrXmlTest, GoodReplyRunsTheReaderAndClearsTheError) {
    const std::string reply = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<rsp stat=\"ok\">\n"
                              "<photos page=\"3\" title=\"Caf&#233; \xE2\x82\xAC\">\n<note>  two \n  words </note>\n"
                              "</photos>\n</rsp>\n";
    ProbeReader reader;
    TFlickrError error = kStale;
    reader.Parse(reply, error);

    expectEmpty(error);
    EXPECT_EQ(reader.Runs, 1);
    EXPECT_TRUE(reader.NormalizingDuringRead);
    EXPECT_EQ(reader.Page, 3);
    // The UTF-8 declaration makes the scanner convert: the reference &#233; becomes byte 0xE9 and
    // the three-byte euro sign becomes 0x80.
    EXPECT_EQ(reader.Title, "Caf\xE9 \x80");
    // Normalising trims "  two \n  words " at both ends and folds the inner spaces and line feed
    // into one space.
    EXPECT_EQ(reader.Texts, std::vector<std::string>{"note:two words"});
    EXPECT_EQ(reader.Parser, nullptr);
    EXPECT_EQ(reader.Xml, reply);
}

// A reply can be megabytes long: one handed over with std::move is kept as Xml and scanned there, never
// copied.
TEST(FlickrXmlTest, AMovedReplyIsReadWhereItLies) {
    std::string reply = "<rsp stat=\"ok\"><photos page=\"2\"/><!--" + std::string(100000, '.') + "--></rsp>";
    const char* const bytes = reply.data();
    ProbeReader reader;
    TFlickrError error;
    reader.Parse(std::move(reply), error);

    EXPECT_EQ(reader.Page, 2);
    // Equal addresses show the moved buffer became Xml and the scanner read it in place.
    EXPECT_EQ(reader.ScannedText, bytes);
    EXPECT_EQ(reader.Xml.data(), bytes);
}

TEST(FlickrXmlTest, FailedRepliesRaiseCodeEqualsMsgAndFillTheError) {
    struct Case {
        const char* what;
        std::string reply;
        const char* code;
        const char* msg;
        const char* response; // nullptr: the reply has no line feed and is kept as it is
    };
    // Each LF gets a CR before it, even after an existing CR. The status form trims " 96 " to
    // "96", but the CDATA message keeps its spaces. A failure without err gives an empty code and
    // message and the text "=". A marker inside an attribute still counts, because markers are
    // found as plain text.
    const Case cases[] = {
        {"rsp form, lines ending in LF",
         "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<rsp stat=\"fail\">\n\t<err code=\"1\" msg=\"Photo not "
         "found\" />\n</rsp>\n",
         "1", "Photo not found",
         "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<rsp stat=\"fail\">\r\n\t<err code=\"1\" msg=\"Photo not "
         "found\" />\r\n</rsp>\r\n"},
        {"rsp form, lines already ending in CR+LF get a second CR",
         "<rsp stat=\"fail\">\r\n<err code=\"3\" msg=\"x\"/>\r\n</rsp>", "3", "x",
         "<rsp stat=\"fail\">\r\r\n<err code=\"3\" msg=\"x\"/>\r\r\n</rsp>"},
        {"status form",
         "<response><status>fail</status><error> 96 </error><verbose>Invalid signature</verbose></response>", "96",
         "Invalid signature", nullptr},
        {"status form with the message in CDATA",
         "<response><status>fail</status><error>2</error><verbose><![CDATA[ a  b ]]></verbose></response>", "2",
         " a  b ", nullptr},
        {"entities and UTF-8 in the message",
         "<?xml version=\"1.0\"?><rsp stat=\"fail\"><err code=\"7\" "
         "msg=\"Caf&#233; &amp; \xE2\x82\xAC\"/></rsp>",
         "7", "Caf\xE9 & \x80", nullptr},
        {"rsp form without err", "<rsp stat=\"fail\"></rsp>", "", "", nullptr},
        {"err without attributes", "<rsp stat=\"fail\"><err/></rsp>", "", "", nullptr},
        {"both markers: only the rsp form is read",
         "<rsp stat=\"fail\"><err code=\"2\" "
         "msg=\"a\"/><status>fail</status><error>9</error><verbose>v</verbose></rsp>",
         "2", "a", nullptr},
        {"marker inside an attribute of a good reply",
         "<rsp stat=\"ok\"><photos page=\"1\" title='<rsp stat=\"fail\">'/></rsp>", "", "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProbeReader reader;
        TFlickrError error = kStale;
        try {
            reader.Parse(c.reply, error);
            ADD_FAILURE() << "no exception";
        } catch (const EFlickrError& e) {
            EXPECT_EQ(std::string(e.what()), std::string(c.code) + "=" + c.msg);
        }
        EXPECT_EQ(error.Code, c.code);
        EXPECT_EQ(error.Msg, c.msg);
        EXPECT_EQ(error.Response, c.response ? std::string(c.response) : c.reply);
        // The reader never ran: its run count and sentinel page are untouched, and Parser is null.
        EXPECT_EQ(reader.Runs, 0);
        EXPECT_EQ(reader.Page, -2);
        EXPECT_EQ(reader.Parser, nullptr);
    }
}

TEST(FlickrXmlTest, MarkersAreMatchedByteForByte) {
    // Each reply only resembles a marker: other quotes, extra spaces, other case, a space inside
    // status or before the closing bracket, an empty reply, or an HTML page containing "fail".
    // None matches byte for byte, so each reply is read as good.
    const std::string replies[] = {
        "<rsp stat='fail'><err code=\"1\" msg=\"x\"/></rsp>",
        "<rsp  stat=\"fail\"><err code=\"1\" msg=\"x\"/></rsp>",
        "<rsp stat = \"fail\"><err code=\"1\" msg=\"x\"/></rsp>",
        "<RSP stat=\"FAIL\"><err code=\"1\" msg=\"x\"/></RSP>",
        "<rsp stat=\"Fail\"><err code=\"1\" msg=\"x\"/></rsp>",
        "<response><status> fail</status><error>1</error></response>",
        "<response><Status>fail</Status><error>1</error></response>",
        "<rsp stat=\"fail\" ><err code=\"1\" msg=\"x\"/></rsp>",
        "",
        "<html><head><title>502 Bad Gateway</title></head><body>fail</body></html>",
    };
    for (const auto& reply : replies) {
        SCOPED_TRACE(reply);
        ProbeReader reader;
        TFlickrError error = kStale;
        EXPECT_NO_THROW(reader.Parse(reply, error));
        EXPECT_EQ(reader.Runs, 1);
        expectEmpty(error);
    }
}

TEST(FlickrXmlTest, TheNextParseClearsTheLastError) {
    TFlickrError lastError; // one record shared by every object of a client
    ProbeReader failing;
    EXPECT_THROW(failing.Parse("<rsp stat=\"fail\"><err code=\"105\" msg=\"Service unavailable\"/></rsp>", lastError),
                 EFlickrError);
    EXPECT_EQ(lastError.Code, "105");

    ProbeReader other;
    // A good parse by a different object empties the record left by the failure.
    other.Parse("<rsp stat=\"ok\"><photos page=\"1\"/></rsp>", lastError);
    expectEmpty(lastError);
    EXPECT_EQ(other.Page, 1);
}

// Reads the attribute "n" of element "v" with one of the two attribute readers.
class AttributeReader : public TFlickrXml {
public:
    // Calls both attribute readers on the same attribute, so the cases compare the integer and the
    // string reading.
    void ReadXml() override {
        while (Parser->Scan()) {
            if (Parser->PartType() == TXmlPart::EmptyTag && Parser->CurName() == "v") {
                ReadIntAttr("n", Number);
                ReadStrAttr("n", Text);
            }
        }
    }
    int32_t Number = 99;
    std::string Text = "untouched";
};

TEST(FlickrXmlTest, AttributeReadersConvertOrLeaveTheField) {
    struct Case {
        std::string reply;
        int32_t number;
        const char* text;
    };
    // ReadIntAttr accepts an optional sign followed by decimal digits within the int32_t range. So
    // "2147483648", one past the maximum, gives -1 just like "abc", "", " 5", "1.5" or "0x10".
    // ReadStrAttr copies the text as it is. When the attribute is absent, including "N" for "n",
    // both readers leave the field alone.
    const Case cases[] = {
        {R"(<v n="42"/>)", 42, "42"},
        {R"(<v n="-7"/>)", -7, "-7"},
        {R"(<v n="+3"/>)", 3, "+3"},
        {R"(<v n="0"/>)", 0, "0"},
        {R"(<v n="2147483647"/>)", std::numeric_limits<int32_t>::max(), "2147483647"},
        {R"(<v n="-2147483648"/>)", std::numeric_limits<int32_t>::min(), "-2147483648"},
        {R"(<v n="2147483648"/>)", -1, "2147483648"},
        {R"(<v n="-2147483649"/>)", -1, "-2147483649"},
        {R"(<v n="abc"/>)", -1, "abc"},
        {R"(<v n=""/>)", -1, ""},
        {R"(<v n="-"/>)", -1, "-"},
        {R"(<v n=" 5"/>)", -1, " 5"},
        {R"(<v n="1.5"/>)", -1, "1.5"},
        {R"(<v n="0x10"/>)", -1, "0x10"},
        {R"(<v/>)", 99, "untouched"},
        {R"(<v N="5"/>)", 99, "untouched"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        AttributeReader reader;
        TFlickrError error;
        reader.Parse(c.reply, error);
        EXPECT_EQ(reader.Number, c.number);
        EXPECT_EQ(reader.Text, c.text);
    }
}

// The reader's exception passes out of Parse unchanged, yet Parser is reset, and the error record
// was already emptied before the reader ran.
TEST(FlickrXmlTest, AReaderThatThrowsStillFreesTheScanner) {
    ProbeReader reader;
    reader.ThrowAtEnd = true;
    TFlickrError error = kStale;
    EXPECT_THROW(reader.Parse("<rsp stat=\"ok\"/>", error), std::runtime_error);
    EXPECT_EQ(reader.Parser, nullptr);
    expectEmpty(error);
}

} // namespace
