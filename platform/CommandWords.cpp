#include "platform/CommandWords.h"

#include <stdexcept>

namespace platform {

std::vector<std::string> splitCommandWords(const std::string& commandLine) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    for (size_t i = 0; i < commandLine.size(); ++i) {
        const char c = commandLine[i];
        // Blanks end a word only outside quotes. Quoted text is consumed whole below, so its
        // blanks never reach here.
        if (c == ' ' || c == '\t') {
            if (inWord) {
                words.push_back(word);
                word.clear();
                inWord = false;
            }
            continue;
        }
        inWord = true;
        if (c == '\\') {
            if (++i == commandLine.size()) {
                throw std::runtime_error("the wallpaper command ends with a backslash");
            }
            word += commandLine[i];
        } else if (c == '\'' || c == '"') {
            // Finds the matching quote first. Inside double quotes it steps over \" and \\, so an
            // escaped quote does not close the string.
            const size_t close = [&] {
                for (size_t j = i + 1; j < commandLine.size(); ++j) {
                    if (commandLine[j] == c) {
                        return j;
                    }
                    if (c == '"' && commandLine[j] == '\\' && j + 1 < commandLine.size() &&
                        (commandLine[j + 1] == '"' || commandLine[j + 1] == '\\')) {
                        ++j;
                    }
                }
                return std::string::npos;
            }();
            if (close == std::string::npos) {
                throw std::runtime_error(std::string("the wallpaper command has an unterminated ") + c + " quote");
            }
            // Copies the quoted text, dropping the backslash of each \" or \\. Here j + 1 is at
            // most close, so the lookahead stays in range. Example: a "b\"c" 'd\e' gives the words
            // a, b"c and d\e.
            for (size_t j = i + 1; j < close; ++j) {
                if (c == '"' && commandLine[j] == '\\' && (commandLine[j + 1] == '"' || commandLine[j + 1] == '\\')) {
                    ++j;
                }
                word += commandLine[j];
            }
            // The loop's ++i steps past the closing quote while inWord stays set. So quoted text
            // joins its neighbours (x"y z" gives xy z), and "" alone still yields an empty word.
            i = close;
        } else {
            word += c;
        }
    }
    if (inWord) {
        words.push_back(word);
    }
    return words;
}

std::string fileUri(const std::string& absolutePath) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char c : absolutePath) {
        const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (alnum || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 0xF];
        }
    }
    return uri;
}

} // namespace platform
