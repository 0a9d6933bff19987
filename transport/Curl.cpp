#include "transport/Curl.h"

#include <mutex>

namespace transport::curl {

void ensureGlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

Easy::Easy() {
    ensureGlobalInit();
    handle_ = curl_easy_init();
    if (handle_ == nullptr) {
        throw HttpError(0, "", "cannot start an HTTP exchange");
    }
    curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, error_);
}

Easy::~Easy() {
    curl_easy_cleanup(handle_);
}

std::string Easy::errorText(CURLcode code, const std::string& url) const {
    std::string text = error_[0] != '\0' ? std::string(error_) : std::string(curl_easy_strerror(code));
    // The query carries the key and secret: it must never reach a message or a log.
    const size_t question = url.find('?');
    if (question != std::string::npos && question + 1 < url.size()) {
        const std::string query = url.substr(question + 1);
        for (size_t at = text.find(query); at != std::string::npos; at = text.find(query, at)) {
            text.replace(at, query.size(), "...");
        }
    }
    return text;
}

std::string sendableUrl(const std::string& url) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    out.reserve(url.size());
    for (unsigned char c : url) {
        if (c <= 0x20 || c == 0x7f || c == '#') {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0f];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void setCommonOptions(const Easy& easy, const std::string& url, const Timeouts& timeouts) {
    CURL* h = easy.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L); // several threads fetch at once
    curl_easy_setopt(h, CURLOPT_USERAGENT, "Muralto");
    if (timeouts.connectSeconds > 0) {
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, timeouts.connectSeconds);
    }
    if (timeouts.stallSeconds > 0) {
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, timeouts.stallSeconds);
    }
}

} // namespace transport::curl
