#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The text conversions of the XML scanner, apart from its markup rules.
namespace xmlscan {

// True for the blanks XML knows: space, tab, CR and LF.
inline bool isBlank(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Appends the code point as its Windows-1252 byte, or 0xBF when Windows-1252 has none.
void appendCp1252(std::string& out, uint32_t cp);

// The bytes text[begin, end) as readers get them: references resolved when asked (a reference that is
// not one of the five predefined entities or a valid character reference stays as written), and UTF-8
// converted to Windows-1252 when asked (one 0xBF for each ill-formed sequence); other bytes unchanged.
std::string decodeText(std::string_view text, size_t begin, size_t end, bool references, bool utf8);

// Trims blanks and reduces every inner run of them to one space, in place.
void normalize(std::string& text);

} // namespace xmlscan
