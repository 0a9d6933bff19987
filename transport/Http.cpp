#include "transport/Http.h"

#include "platform/Settings.h"
#include "transport/Curl.h"

#include <cctype>
#include <cstdlib>
#include <memory>

namespace transport {

namespace {

// The reply's status line ("HTTP/1.1 404 Not Found"), the last one seen, so an interim 1xx is replaced.
struct Reply {
    std::string statusLine;
    std::string body;
    bool tooLarge = false;
};

// The value of a "Content-Length" header line, or -1 for any other line.
long long contentLength(const std::string& line) {
    static const char kName[] = "content-length:";
    if (line.size() < sizeof kName - 1) {
        return -1;
    }
    for (size_t i = 0; i + 1 < sizeof kName; ++i) {
        if (std::tolower(static_cast<unsigned char>(line[i])) != kName[i]) {
            return -1;
        }
    }
    char* end = nullptr;
    const long long value = std::strtoll(line.c_str() + sizeof kName - 1, &end, 10);
    return end != line.c_str() + sizeof kName - 1 && value >= 0 ? value : -1;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* reply = static_cast<Reply*>(user);
    const size_t length = size * count;
    std::string line(data, length);
    if (line.rfind("HTTP/", 0) == 0) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
            line.pop_back();
        }
        reply->statusLine = line;
    } else if (const long long declared = contentLength(line);
               declared > 0 && static_cast<unsigned long long>(declared) <= kMaxReplyBytes && reply->body.empty()) {
        // Room for the whole body at once: grown piece by piece, the string would hold its old buffer and
        // a new one of twice the size at every step.
        reply->body.reserve(static_cast<size_t>(declared));
    }
    return length;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* reply = static_cast<Reply*>(user);
    const size_t length = size * count;
    if (length > kMaxReplyBytes - reply->body.size()) {
        reply->tooLarge = true;
        return 0; // ends the transfer
    }
    reply->body.append(data, length);
    return length;
}

// The reason phrase: what follows the status code on the status line (may be empty).
std::string reasonPhrase(const std::string& statusLine) {
    const size_t codeStart = statusLine.find(' ');
    if (codeStart == std::string::npos) {
        return "";
    }
    const size_t reasonStart = statusLine.find(' ', codeStart + 1);
    return reasonStart == std::string::npos ? "" : statusLine.substr(reasonStart + 1);
}

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

} // namespace

Http::Http(Timeouts timeouts) : timeouts_(timeouts) {
    curl::ensureGlobalInit();
}

Http::~Http() = default;

std::string Http::post(const std::string& url) {
    curl::Easy easy;
    CURL* h = easy.get();
    const std::string sendable = curl::sendableUrl(url);
    curl::setCommonOptions(easy, sendable, timeouts_);

    // A fresh connection for every request, closed after it: nothing is carried over.
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, "");
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, 0L);
    curl_slist* list = nullptr;
    for (const char* header :
         {"Connection: keep-alive", "Content-Type: application/x-www-form-urlencoded", "Expect:"}) {
        curl_slist* grown = curl_slist_append(list, header);
        if (grown == nullptr) {
            curl_slist_free_all(list);
            throw HttpError(0, "", "out of memory");
        }
        list = grown;
    }
    const std::unique_ptr<curl_slist, SlistDeleter> headers(list);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

    Reply reply;
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &reply);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &reply);

    const CURLcode code = curl_easy_perform(h);
    if (reply.tooLarge) {
        throw HttpError(0, "", "the reply is larger than " + std::to_string(kMaxReplyBytes >> 20) + " MB");
    }
    if (code != CURLE_OK) {
        throw HttpError(0, "", easy.errorText(code, sendable));
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200 && status < 300) {
        return std::move(reply.body);
    }
    const std::string message = reply.statusLine.empty() ? "HTTP status " + std::to_string(status) : reply.statusLine;
    throw HttpError(static_cast<int>(status), reasonPhrase(reply.statusLine), message);
}

Timeouts timeoutsFrom(const platform::Settings& settings) {
    return Timeouts{settings.connectTimeoutSeconds, settings.stallTimeoutSeconds};
}

} // namespace transport
