#include "platform/DesktopReadback.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QString>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>


namespace platform::readback {
namespace {

std::string trimmed(std::string text) {
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), blank));
    text.erase(std::find_if_not(text.rbegin(), text.rend(), blank).base(), text.end());
    return text;
}

// Encodes one code point as UTF-8 in one to four bytes. Example: 0xE9 becomes C3 A9.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

int hexValue(char c) {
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

} // namespace

std::optional<std::string> parseGVariantString(const std::string& printed) {
    const std::string text = trimmed(printed);
    // Both ends must carry the same quote character, so 'abc" or a bare word is rejected.
    if (text.size() < 2 || (text.front() != '\'' && text.front() != '"') || text.back() != text.front()) {
        return std::nullopt;
    }
    const char quote = text.front();
    std::string value;
    // Walks only the inner characters, so the closing quote never enters the value. Example:
    // 'it\'s' gives it's.
    for (size_t i = 1; i + 1 < text.size(); ++i) {
        char c = text[i];
        if (c == quote) {
            return std::nullopt; // a second string, or an unescaped quote: not one string
        }
        if (c != '\\') {
            value += c;
            continue;
        }
        // The last inner index is size - 2. A backslash there would escape the closing quote
        // itself.
        if (++i > text.size() - 2) {
            return std::nullopt; // the closing quote escaped
        }
        c = text[i];
        // The C single-letter escapes map by their position in the two strings, so \n becomes a
        // newline.
        static const std::string kFrom = "abfnrtv", kTo = "\a\b\f\n\r\t\v";
        if (const size_t at = kFrom.find(c); at != std::string::npos) {
            value += kTo[at];
        } else if (c == 'u' || c == 'U') {
            const size_t digits = c == 'u' ? 4 : 8;
            if (i + digits > text.size() - 2) {
                return std::nullopt;
            }
            char32_t cp = 0;
            for (size_t k = 1; k <= digits; ++k) {
                const int h = hexValue(text[i + k]);
                if (h < 0) {
                    return std::nullopt;
                }
                cp = cp * 16 + static_cast<char32_t>(h);
            }
            appendUtf8(value, cp);
            i += digits;
        } else {
            value += c; // \\ \' \" and any other character stand for themselves
        }
    }
    return value;
}

std::string pathOfUri(const std::string& uriOrPath) {
    static const std::string kScheme = "file://";
    if (uriOrPath.rfind(kScheme, 0) != 0) {
        return uriOrPath;
    }
    std::string path;
    for (size_t i = kScheme.size(); i < uriOrPath.size(); ++i) {
        if (uriOrPath[i] == '%' && i + 2 < uriOrPath.size() && hexValue(uriOrPath[i + 1]) >= 0 &&
            hexValue(uriOrPath[i + 2]) >= 0) {
            path += static_cast<char>(hexValue(uriOrPath[i + 1]) * 16 + hexValue(uriOrPath[i + 2]));
            i += 2;
        } else {
            path += uriOrPath[i];
        }
    }
    return path;
}

std::optional<std::string> keyFileValue(const std::string& file, const std::string& group, const std::string& key) {
    std::ifstream in(file);
    if (!in) {
        return std::nullopt;
    }
    bool inGroup = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty() && line.front() == '[') {
            // The header must match exactly, with no blanks inside or after the brackets. Keys
            // before any header are never in the group.
            inGroup = line == "[" + group + "]";
            continue;
        }
        const size_t eq = line.find('=');
        // Key names are compared after trimming. The first match inside the group wins.
        if (!inGroup || eq == std::string::npos || trimmed(line.substr(0, eq)) != key) {
            continue;
        }
        // GLib drops the blanks around "=" and keeps a value's own leading blank as "\s".
        std::string raw = line.substr(eq + 1);
        // Only spaces are dropped here. An all-blank value becomes empty.
        raw.erase(0, raw.find_first_not_of(' '));
        std::string value;
        for (size_t i = 0; i < raw.size(); ++i) {
            // A known escape maps through the table, and an unknown escape keeps only its second
            // character. A lone trailing backslash is kept.
            if (raw[i] == '\\' && i + 1 < raw.size()) {
                static const std::string kFrom = "sntr\\", kTo = " \n\t\r\\";
                const size_t at = kFrom.find(raw[++i]);
                value += at == std::string::npos ? raw[i] : kTo[at];
            } else {
                value += raw[i];
            }
        }
        return value;
    }
    return std::nullopt;
}

std::optional<std::string> qtIniValue(const std::string& file, const std::string& group, const std::string& key) {
    if (!QFile::exists(QFile::decodeName(file.c_str()))) {
        return std::nullopt;
    }
    // File names go through Qt's local file-name encoding in both directions. Group and key go in
    // as UTF-8, joined by "/".
    QSettings settings(QFile::decodeName(file.c_str()), QSettings::IniFormat);
    const QVariant value = settings.value(QString::fromUtf8(group + "/" + key));
    if (!value.isValid()) {
        return std::nullopt;
    }
    return std::string(QFile::encodeName(value.toString()).constData());
}

std::optional<std::string> optionValue(const std::vector<std::string>& argv, const std::string& longName,
                                       const std::string& shortName) {
    // Starts at 1 to skip the program name. The first argument that matches wins.
    for (size_t i = 1; i < argv.size(); ++i) {
        if (argv[i].rfind(longName + "=", 0) == 0) {
            return argv[i].substr(longName.size() + 1);
        }
        // The short name is only recognised as a separate word followed by its value. An option as
        // the last word has no value and is passed over.
        if ((argv[i] == longName || (!shortName.empty() && argv[i] == shortName)) && i + 1 < argv.size()) {
            return argv[i + 1];
        }
    }
    return std::nullopt;
}

std::string swayWord(const std::string& path) {
    std::string word;
    for (const unsigned char c : path) {
        const bool plain = std::isalnum(c) != 0 || c == '/' || c == '.' || c == '_' || c == '-' || c >= 0x80;
        if (!plain) {
            word += '\\';
        }
        word += static_cast<char>(c);
    }
    return word;
}

std::string toolWords(const CommandResult& result) {
    std::vector<std::string> words;
    // swaymsg answers with a JSON list of results whose "error" says what went wrong.
    const QJsonDocument json = QJsonDocument::fromJson(QByteArray::fromStdString(result.out));
    // A JSON array is read as swaymsg's reply. Entries without an error add nothing, and standard
    // output is then not used as text.
    if (json.isArray()) {
        for (const QJsonValue& item : json.array()) {
            const QString error = item.toObject().value(QStringLiteral("error")).toString();
            if (!error.isEmpty()) {
                words.push_back(error.toStdString());
            }
        }
    } else if (const std::string out = trimmed(result.out); !out.empty()) {
        words.push_back(out);
    }
    if (const std::string err = trimmed(result.err); !err.empty()) {
        words.push_back(err);
    }
    // Example: output "done" and error output "warning" give "done / warning".
    std::string joined;
    for (const std::string& w : words) {
        joined += (joined.empty() ? "" : " / ") + w;
    }
    return joined;
}

} // namespace platform::readback
