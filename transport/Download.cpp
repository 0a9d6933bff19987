#include "transport/Http.h"

#include "transport/Curl.h"

#include "platform/AtomicFile.h"

#include <cstdio>

namespace transport {

namespace {

// The platform's own download follows redirects; so does this one, within a small bound.
constexpr long kMaxRedirects = 5;

size_t onBody(char* data, size_t size, size_t count, void* user) {
    return std::fwrite(data, size, count, static_cast<std::FILE*>(user)) * size;
}

// The transfer into an open temporary file; true when a complete 2xx reply arrived, else why not.
bool fetchInto(const std::string& url, std::FILE* file, const Timeouts& timeouts, std::string& reason) {
    curl::Easy easy;
    CURL* h = easy.get();
    curl::setCommonOptions(easy, curl::sendableUrl(url), timeouts);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, file);
    const CURLcode code = curl_easy_perform(h);
    if (code != CURLE_OK) {
        reason = easy.errorText(code, url);
        return false;
    }
    long status = 0;
    curl_off_t announced = -1;
    curl_off_t received = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    curl_easy_getinfo(h, CURLINFO_SIZE_DOWNLOAD_T, &received);
    if (status < 200 || status >= 300) {
        reason = "the server answered with status " + std::to_string(status);
        return false;
    }
    // libcurl reports a body cut short as an error already; the length check guards the rename anyway.
    if (announced >= 0 && announced != received) {
        reason = "the reply ended after " + std::to_string(received) + " of " + std::to_string(announced) + " bytes";
        return false;
    }
    return true;
}

} // namespace

bool DownloadToFile(const std::string& url, const std::string& path, Timeouts timeouts) {
    std::string reason;
    return DownloadToFile(url, path, timeouts, reason);
}

bool DownloadToFile(const std::string& url, const std::string& path, Timeouts timeouts, std::string& reason) {
    reason.clear();
    platform::AtomicFile file(path);
    if (!file.open(reason)) {
        return false;
    }
    try {
        if (!fetchInto(url, file.stream(), timeouts, reason)) {
            return false;
        }
    } catch (const std::exception& e) {
        reason = e.what();
        return false;
    }
    return file.commit(reason);
}

} // namespace transport
