/*
 * Converts between Windows-1252 bytes and Qt text one character at a time through the cp1252
 * functions; each byte gives one UTF-16 unit.
 */
#include "platform/Text.h"

#include "platform/Cp1252.h"

namespace platform {

QString fromCp1252(const std::string& text) {
    QString out;
    out.reserve(static_cast<qsizetype>(text.size()));
    for (unsigned char c : text) {
        out.append(QChar(static_cast<char16_t>(cp1252::toCodePoint(c))));
    }
    return out;
}

std::string toCp1252(const QString& text) {
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t cp = text[i].unicode();
        // A valid surrogate pair counts as one character and gives one byte; a lone surrogate is
        // looked up as it stands.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i; // a character beyond the 16-bit range: one "?" for the pair
        }
        unsigned char byte = 0;
        out.push_back(cp1252::fromCodePoint(cp, byte) ? static_cast<char>(byte) : '?');
    }
    return out;
}

} // namespace platform
