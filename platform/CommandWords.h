#pragma once

#include <string>
#include <vector>

namespace platform {

// Splits a command line into words. Words are separated by blanks (spaces, tabs). Inside a word, text in
// single quotes is taken literally; text in double quotes is taken literally except that a backslash
// before " or \ stands for that character; outside quotes a backslash makes the next character literal.
// "" or '' make an empty word. Throws std::runtime_error on an unterminated quote or a trailing backslash.
std::vector<std::string> splitCommandWords(const std::string& commandLine);

// The file:// URI of an absolute path, every byte other than unreserved characters and "/" percent-encoded.
std::string fileUri(const std::string& absolutePath);

} // namespace platform
