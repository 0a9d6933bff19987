#include "service/XmlScannerText.h"

#include "platform/Cp1252.h"

#include <cstring>

namespace xmlscan {

namespace {

constexpr char kNoEquivalent = '\xBF';

} // namespace

void appendCp1252(std::string& out, uint32_t cp) {
    unsigned char byte = 0;
    out.push_back(platform::cp1252::fromCodePoint(cp, byte) ? static_cast<char>(byte) : kNoEquivalent);
}

namespace {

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
uint32_t decodeUtf8(std::string_view text, size_t& i, size_t end) {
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
bool resolveReference(std::string_view text, size_t& i, size_t end, std::string& out) {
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

} // namespace

// Trims blanks, tabs, CR and LF and reduces every inner run of them to one space. The text only shrinks,
// so it is rewritten from its start.
void normalize(std::string& text) {
    size_t out = 0;
    bool pendingSpace = false;
    for (const char c : text) {
        if (isBlank(static_cast<unsigned char>(c))) {
            pendingSpace = out > 0;
            continue;
        }
        if (pendingSpace) {
            text[out++] = ' ';
            pendingSpace = false;
        }
        text[out++] = c;
    }
    text.resize(out);
}

std::string decodeText(std::string_view text, size_t begin, size_t end, bool references, bool utf8) {
    std::string out;
    out.reserve(end - begin);
    size_t i = begin;
    while (i < end) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '&' && references && resolveReference(text, i, end, out)) {
            continue;
        }
        if (c >= 0x80 && utf8) {
            const uint32_t cp = decodeUtf8(text, i, end);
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

} // namespace xmlscan
