/*
 * Holds a process-wide stop flag and the libcurl helpers shared by the transfers. StopTransfers
 * sets an atomic flag that the progress callback reads, so one call ends the running transfers.
 * Easy owns a handle and its error buffer. setCommonOptions sets the URL, protocols, certificate
 * checks and connect time-out, and always installs the progress callback through endWhenSilentFor.
 * After a failed transfer, errorText names the stop or stall that ended it, or else gives
 * libcurl's text with the URL's query removed.
 */
#include "transport/Curl.h"

#include <atomic>
#include <mutex>

namespace transport {
namespace {

std::atomic<bool> g_stopped{false};
static_assert(std::atomic<bool>::is_always_lock_free, "StopTransfers runs in a signal handler");

} // namespace

void StopTransfers() {
    g_stopped.store(true);
}

bool transfersStopped() {
    return g_stopped.load();
}

} // namespace transport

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
    // The zero-filled member buffer lives as long as the handle, and an empty first byte means
    // libcurl wrote no detail.
    curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, error_);
}

Easy::~Easy() {
    curl_easy_cleanup(handle_);
}

void Easy::endWhenSilentFor(long seconds) {
    // Resets the state for a new transfer; moved -1 means no byte count has been seen yet.
    silence_ = Silence{handle_, seconds, -1, std::chrono::steady_clock::now(), false, false};
    curl_easy_setopt(handle_, CURLOPT_XFERINFOFUNCTION, &Easy::onProgress);
    // Easy cannot be copied, so this pointer to the member stays valid for the handle's life.
    curl_easy_setopt(handle_, CURLOPT_XFERINFODATA, &silence_);
    // libcurl makes no progress calls unless this is 0.
    curl_easy_setopt(handle_, CURLOPT_NOPROGRESS, 0L);
}

int Easy::onProgress(void* data, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
    auto* silence = static_cast<Silence*>(data);
    // Checked before the limit, so a stop also ends transfers that have no stall time-out.
    if (transfersStopped()) {
        silence->stopped = true;
        return 1;
    }
    if (silence->limitSeconds <= 0) {
        return 0;
    }
    const auto now = std::chrono::steady_clock::now();
    curl_off_t connected = 0;
    curl_easy_getinfo(silence->handle, CURLINFO_CONNECT_TIME_T, &connected);
    // Until the connection is up, the connect time-out is the one that counts.
    if (connected == 0 || downloaded + uploaded != silence->moved) {
        // Any change in the byte count restarts the clock. Before connecting, moved stays -1, so
        // the first call after connecting restarts it too. With a 10 s limit and 100 bytes from
        // t=3 to t=13, the transfer trips at t=13.
        silence->moved = connected == 0 ? -1 : downloaded + uploaded;
        silence->since = now;
        return 0;
    }
    if (now - silence->since >= std::chrono::seconds(silence->limitSeconds)) {
        silence->tripped = true;
        return 1; // ends the transfer with CURLE_ABORTED_BY_CALLBACK
    }
    return 0;
}

std::string Easy::errorText(CURLcode code, const std::string& url) const {
    if (code == CURLE_ABORTED_BY_CALLBACK && silence_.stopped) {
        return "stopped";
    }
    if (code == CURLE_ABORTED_BY_CALLBACK && silence_.tripped) {
        const long s = silence_.limitSeconds;
        return "no data came for " + std::to_string(s) + (s == 1 ? " second" : " seconds");
    }
    // libcurl's detailed message is preferred; the code's generic text is used when the buffer is
    // empty.
    std::string text = error_[0] != '\0' ? std::string(error_) : std::string(curl_easy_strerror(code));
    // The query carries the key and secret: it must never reach a message or a log.
    const size_t question = url.find('?');
    // A URL ending in "?" has an empty query, which would match at every position, so it is
    // skipped.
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
        // For example, a space becomes %20 and '#' becomes %23; bytes 0x80 and above pass
        // unchanged.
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

void setCommonOptions(Easy& easy, const std::string& url, const Timeouts& timeouts) {
    CURL* h = easy.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    // Keeps "./" and "../" segments exactly as given.
    curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L); // several threads fetch at once
    curl_easy_setopt(h, CURLOPT_USERAGENT, "Muralto");
    // A value of 0 or less leaves libcurl's own connect time-out in place.
    if (timeouts.connectSeconds > 0) {
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, timeouts.connectSeconds);
    }
    // Installed even without a stall time-out: it also ends the transfer when the program is stopping.
    easy.endWhenSilentFor(timeouts.stallSeconds);
}

} // namespace transport::curl
