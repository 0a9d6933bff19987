/*
 * Checks the two CP1252 conversions both ways against a table of cases, including the bytes 0x80
 * to 0x9F that map to characters far above 0xFF. It also checks that all 256 bytes survive a round
 * trip as exactly one character each. Text with no CP1252 byte must turn into one question mark
 * per code point, with a surrogate pair counting once and a lone surrogate also giving one mark.
 */
#include "platform/Text.h"

#include <gtest/gtest.h>

using platform::fromCp1252;
using platform::toCp1252;

namespace {

TEST(Cp1252, ConvertsBothWays) {
    struct Case {
        std::string bytes;
        QString text;
    };
    const Case cases[] = {
        {"plain ASCII", QStringLiteral("plain ASCII")},
        {"Caf\xE9", QStringLiteral("Caf\u00E9")},
        {"\x80", QStringLiteral("\u20AC")},
        {"\x9F", QStringLiteral("\u0178")},
        {"\x85\x99", QStringLiteral("\u2026\u2122")},
        {"\xA0\xFF", QStringLiteral("\u00A0\u00FF")},
        {"\x81\x9D", QStringLiteral("\u0081\u009D")}, // unassigned bytes stand for the C1 controls
        {"", QString()},
    };
    for (const Case& c : cases) {
        // The bytes are streamed only on failure, to show which case broke.
        EXPECT_EQ(fromCp1252(c.bytes), c.text) << c.bytes;
        EXPECT_EQ(toCp1252(c.text), c.bytes) << c.bytes;
    }
}

TEST(Cp1252, EveryByteSurvivesTheRoundTrip) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all.push_back(static_cast<char>(b));
    }
    QString text = fromCp1252(all);
    // A size of exactly 256 shows no byte was dropped or turned into two characters. It is checked
    // before the reverse conversion.
    EXPECT_EQ(text.size(), 256);
    EXPECT_EQ(toCp1252(text), all);
}

TEST(Cp1252, CharactersWithoutAByteBecomeOneQuestionMarkEach) {
    struct Case {
        QString text;
        std::string bytes;
    };
    const Case cases[] = {
        {QStringLiteral("\u0100"), "?"},
        {QStringLiteral("x\u4E2Dy"), "x?y"},
        {QStringLiteral("\u00E9\u0301"), "\xE9?"}, // a combining mark has no byte of its own
        {QString::fromUtf8("a\xF0\x9F\x98\x80"
                           "b"),
         "a?b"},                       // one character beyond the 16-bit range
        {QString(QChar(0xD800)), "?"}, // a lone surrogate
    };
    // The input text is printed on failure, because the expected '?' bytes alone do not show which
    // case failed.
    for (const Case& c : cases) {
        EXPECT_EQ(toCp1252(c.text), c.bytes) << c.text.toStdString();
    }
}

} // namespace
