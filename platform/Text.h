#pragma once

#include <QString>
#include <string>

namespace platform {

// The program's text is 8-bit Windows-1252; these convert at the edge to the screen and back.
QString fromCp1252(const std::string& text);
// Characters with no Windows-1252 form become "?".
std::string toCp1252(const QString& text);

} // namespace platform
