/*
 * Tests that the scanner ends on any input: truncated replies, every prefix of a sample reply, an
 * HTML error page, random buffers, damaged replies and long runs of markup bytes. expectSoundScan
 * scans each document with and without normalisation. It checks that the part count stays within
 * the document length, no part has type None, normalised content is trimmed and single-spaced, and
 * a finished scan stays finished. xmltrace::trace turns a scan into a list of part strings for the
 * cases to compare. Random rounds use fixed seeds, so a failing round repeats.
 */
#include "service/XmlScanner.h"

#include "XmlScannerTrace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

const std::string kReply = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"
                           "<rsp stat=\"ok\">\n"
                           "<!-- list -->\n"
                           "<photos page=\"1\" pages=\"10\">\n"
                           "\t<photo id=\"5\" title='Caf\xC3\xA9 &amp; bar' />\n"
                           "\t<title>  Sunset   at\n sea </title><![CDATA[raw <x>]]>\n"
                           "</photos>\n"
                           "</rsp>\n";

// Checks what every scan must give, whatever the input: an end, and normalised content in its form.
void expectSoundScan(const std::string& document) {
    for (bool normalize : {false, true}) {
        TXmlScanner scanner(document);
        scanner.SetNormalize(normalize);
        size_t parts = 0;
        while (scanner.Scan()) {
            // The document length is taken as a bound on the number of parts, so a scanner that
            // stops advancing fails here instead of looping.
            ASSERT_LE(++parts, document.size()) << "the scanner does not move on";
            ASSERT_NE(scanner.PartType(), TXmlPart::None);
            if (normalize && scanner.PartType() == TXmlPart::Content) {
                const std::string& text = scanner.CurContent();
                ASSERT_FALSE(text.empty());
                EXPECT_NE(text.front(), ' ');
                EXPECT_NE(text.back(), ' ');
                EXPECT_EQ(text.find("  "), std::string::npos);
                EXPECT_EQ(text.find_first_of("\t\r\n"), std::string::npos);
            }
        }
        EXPECT_FALSE(scanner.Scan()) << "a finished scan started again";
    }
}

TEST(XmlScannerRobustnessTest, CutOffPartsEndTheScanAfterTheCompleteOnes) {
    struct Case {
        const char* document;
        std::vector<std::string> parts;
    };
    // An unfinished tag, comment, CDATA section, processing instruction or DOCTYPE yields nothing
    // and ends the scan. Text that runs to the end, as in "<a>tail", is still delivered.
    const Case cases[] = {
        {"<a>x</a><b c=\"1", {"<a>", "text(a):x", "</a>"}},
        {"<a b='1'/", {}},
        {"<a b=", {}},
        {"<a><!-- never closed <b/>", {"<a>"}},
        {"<a><![CDATA[ open <b/>", {"<a>"}},
        {"<a><?pi never <b/>", {"<a>"}},
        {"<!DOCTYPE x [ <!ENTITY y \"z\"> <b/>", {}},
        {"<a></a", {"<a>"}},
        {"<a>text<", {"<a>", "text(a):text"}},
        {"<a>text</", {"<a>", "text(a):text"}},
        {"<a>tail", {"<a>", "text(a):tail"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        EXPECT_EQ(xmltrace::trace(c.document, true), c.parts);
    }
}

TEST(XmlScannerRobustnessTest, EveryPrefixOfAReplyScansToAPrefixOfItsParts) {
    const std::vector<std::string> full = {
        R"(decl:xml version="1.0" encoding="utf-8" )",
        "<rsp stat=ok>",
        "comment: list ",
        "<photos page=1 pages=10>",
        "<photo id=5 title=Caf\xE9 & bar/>",
        "<title>",
        "text(title):Sunset at sea",
        "</title>",
        "cdata(title):raw <x>",
        "</photos>",
        "</rsp>",
    };
    ASSERT_EQ(xmltrace::trace(kReply, true), full);
    // Lengths run from 0 to the full size inclusive, so both the empty and the whole reply are
    // checked.
    for (size_t length = 0; length <= kReply.size(); ++length) {
        SCOPED_TRACE(length);
        auto parts = xmltrace::trace(kReply.substr(0, length), true);
        // Text running into the cut is delivered as far as it goes; everything before it is whole.
        if (!parts.empty() && parts.back().rfind("text(", 0) == 0 &&
            (parts.size() > full.size() || parts.back() != full[parts.size() - 1])) {
            parts.pop_back();
        }
        ASSERT_LE(parts.size(), full.size());
        EXPECT_TRUE(std::equal(parts.begin(), parts.end(), full.begin()));
    }
}

TEST(XmlScannerRobustnessTest, AnHtmlErrorPageIsScannedToItsEnd) {
    const std::string page =
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\" \"http://www.w3.org/TR/html4/strict.dtd\">\n"
        "<html><head><title>502 Bad Gateway</title>\n"
        "<style>p > a { color: red }</style>\n"
        "<script>if (a < b && c > d) { x = '<'; }</script></head>\n"
        "<body bgcolor=white><h1>Bad&nbsp;Gateway</h1>\n"
        "<p>The proxy got no answer.<br><hr noshade>\n"
        "<!-- a padding comment -->&copy; 2024 <a href=/status?x=1&y=2>status</a>\n"
        "</body></html>\n";
    expectSoundScan(page);
    const auto parts = xmltrace::trace(page, true);
    // Unquoted values, a valueless attribute shown as "noshade=", an unknown entity kept as
    // "&nbsp;" and a bare '&' in a value are all read without stopping the scan.
    const std::vector<std::string> expectedSome = {
        "<html>",
        "text(title):502 Bad Gateway",
        "<body bgcolor=white>",
        "text(h1):Bad&nbsp;Gateway",
        "<hr noshade=>",
        "<a href=/status?x=1&y=2>",
        "</html>",
    };
    for (const auto& part : expectedSome) {
        EXPECT_NE(std::find(parts.begin(), parts.end(), part), parts.end()) << part;
    }
    EXPECT_EQ(parts.back(), "</html>");
}

TEST(XmlScannerRobustnessTest, RandomBuffersEndWithoutCrashOrEndlessLoop) {
    std::mt19937 random(20240611);
    const std::string alphabet = "<<<>>>//!!?"
                                 "?--[[]]&&#;;\"\"''== \t\nabcxCDATAxml:0123456789\xC3\xA9\x80\xFF";
    std::uniform_int_distribution<size_t> length(0, 300);
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    const std::string prologs[] = {"", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"};

    for (int round = 0; round < 3000; ++round) {
        // Odd rounds start with a UTF-8 declaration, so the conversion path is exercised as well.
        std::string buffer = prologs[round % 2];
        const size_t n = length(random);
        // Every third round uses any byte value instead of the alphabet.
        for (size_t i = 0; i < n; ++i) {
            // Mostly markup characters, so the buffers reach deep into tags, references and sections.
            buffer.push_back(round % 3 == 0 ? static_cast<char>(byte(random)) : alphabet[pick(random)]);
        }
        SCOPED_TRACE(round);
        expectSoundScan(buffer);
        // An ASSERT inside expectSoundScan only leaves the helper. This check stops the loop so
        // one fault is not reported for thousands of rounds.
        if (HasFatalFailure()) {
            return;
        }
    }
}

TEST(XmlScannerRobustnessTest, DamagedRepliesEndWithoutCrashOrEndlessLoop) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> edits(1, 8);
    for (int round = 0; round < 2000; ++round) {
        std::string buffer = kReply;
        // Stops if deletions empty the buffer, since picking a position needs at least one byte.
        for (int e = edits(random); e > 0 && !buffer.empty(); --e) {
            const size_t at = std::uniform_int_distribution<size_t>(0, buffer.size() - 1)(random);
            // Each edit replaces a byte, deletes one or inserts a markup character.
            switch (byte(random) % 3) {
            case 0:
                buffer[at] = static_cast<char>(byte(random));
                break;
            case 1:
                buffer.erase(at, 1);
                break;
            default:
                // The literal holds 11 characters, hence the remainder by 11.
                buffer.insert(at, 1, "<>\"'&;/!?-["[byte(random) % 11]);
                break;
            }
        }
        SCOPED_TRACE(round);
        expectSoundScan(buffer);
        if (HasFatalFailure()) {
            return;
        }
    }
}

// Each run of 100000 bytes must end. The run of 0xF0 inside a declared document repeats cut-short
// UTF-8 lead bytes through the conversion path.
TEST(XmlScannerRobustnessTest, LongRunsOfMarkupCharactersEnd) {
    const size_t n = 100000;
    const std::string runs[] = {
        std::string(n, '<'),
        "<a" + std::string(n, '<'),
        std::string(n, '&'),
        "<!" + std::string(n, '['),
        "<a b=\"" + std::string(n, '>'),
        "<![CDATA[" + std::string(n, ']'),
        std::string(n, '\xE2'),
        "<?xml version=\"1.0\"?><t>" + std::string(n, '\xF0') + "</t>",
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.substr(0, 12));
        expectSoundScan(run);
    }
}

} // namespace
