/*
 * Fills Settings from three sources in order: an environment variable when it is set and not
 * empty, then the INI file at configFilePath(), then the built-in default. Source keeps the INI
 * file open for the whole of load(), and number() reads through text(), so numbers follow the same
 * order of sources.
 */
#include "platform/Settings.h"

#include <QSettings>
#include <QString>
#include <cstdlib>

namespace platform {

namespace {

// Built-in defaults; the key and secret are those every client of the program has always used.
constexpr const char* kDefaultApiKey = "7c750bc14ae162daaa1014406cad08e2";
constexpr const char* kDefaultSharedSecret = "b84a90c4ab2aa789";
constexpr const char* kDefaultRestEndpoint = "https://api.flickr.com";
constexpr const char* kDefaultImageHost = "https://live.staticflickr.com";

// A variable set to the empty string counts as unset, so it never hides the file's value.
std::optional<std::string> fromEnv(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

class Source {
public:
    explicit Source(const QString& file) : ini_(file, QSettings::IniFormat) {}

    // A file value that comes back empty, as from a key with nothing after "=", falls through to
    // fallback like a missing key.
    std::string text(const char* env, const char* key, const char* fallback) {
        if (auto v = fromEnv(env)) {
            return *v;
        }
        QVariant v = ini_.value(QString::fromLatin1(key));
        // An unquoted value with a comma comes back as the list of its trimmed parts, and as text it would
        // be empty; joined again it keeps the value (spaced after each comma; quoting keeps it exactly).
        QString t = v.typeId() == QMetaType::QStringList ? v.toStringList().join(QStringLiteral(", ")) : v.toString();
        if (!t.isEmpty()) {
            return t.toStdString();
        }
        return fallback;
    }

    // Only a whole positive decimal is taken: "45" gives 45, while "45s", "0" or "-5" give
    // fallback.
    long number(const char* env, const char* key, long fallback) {
        std::string t = text(env, key, "");
        if (t.empty()) {
            return fallback;
        }
        char* end = nullptr;
        long n = std::strtol(t.c_str(), &end, 10);
        return (end != nullptr && *end == '\0' && n > 0) ? n : fallback;
    }

private:
    QSettings ini_;
};

std::string trimSlash(std::string s) {
    while (!s.empty() && s.back() == '/') {
        s.pop_back();
    }
    return s;
}

} // namespace

Settings Settings::load() {
    Source src(QString::fromStdString(configFilePath()));
    Settings s;
    s.apiKey = src.text("MURALTO_API_KEY", "service/api_key", kDefaultApiKey);
    s.sharedSecret = src.text("MURALTO_SHARED_SECRET", "service/shared_secret", kDefaultSharedSecret);
    s.restEndpoint = trimSlash(src.text("MURALTO_REST_ENDPOINT", "service/rest_endpoint", kDefaultRestEndpoint));
    s.imageHost = trimSlash(src.text("MURALTO_IMAGE_HOST", "service/image_host", kDefaultImageHost));
    s.connectTimeoutSeconds = src.number("MURALTO_CONNECT_TIMEOUT", "service/connect_timeout", 30);
    s.stallTimeoutSeconds = src.number("MURALTO_STALL_TIMEOUT", "service/stall_timeout", 60);
    s.wallpaperCommand = src.text("MURALTO_WALLPAPER_COMMAND", "desktop/wallpaper_command", "");
    s.screenSize = parseScreenSize(src.text("MURALTO_SCREEN_SIZE", "desktop/screen_size", ""));
    return s;
}

std::optional<std::pair<int, int>> parseScreenSize(const std::string& text) {
    auto x = text.find_first_of("xX");
    // There must be text on each side of the first "x" or "X", and both sides must be digits:
    // "x1080", "1920x" and "1920x1080x2" all give nothing.
    if (x == std::string::npos || x == 0 || x + 1 >= text.size()) {
        return std::nullopt;
    }
    auto number = [](const std::string& part) -> int {
        // Six digits at most keeps stoi inside int; a sign, blank or any other character gives 0,
        // which the check below refuses just like an explicit "0".
        if (part.empty() || part.size() > 6 || part.find_first_not_of("0123456789") != std::string::npos) {
            return 0;
        }
        return std::stoi(part);
    };
    int w = number(text.substr(0, x));
    int h = number(text.substr(x + 1));
    if (w <= 0 || h <= 0) {
        return std::nullopt;
    }
    return std::make_pair(w, h);
}

} // namespace platform
