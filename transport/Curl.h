#pragma once

#include "transport/Http.h"

#include <curl/curl.h>

#include <chrono>
#include <string>

// The libcurl pieces that the REST exchange and the file fetch share. Internal to transport/.
namespace transport::curl {

// Initialises libcurl once per process; safe to call from any thread.
void ensureGlobalInit();

// One easy handle, cleaned up at scope end. Throws HttpError (status 0) when libcurl cannot make one.
class Easy {
public:
    Easy();
    ~Easy();
    Easy(const Easy&) = delete;
    Easy& operator=(const Easy&) = delete;

    CURL* get() const { return handle_; }
    // libcurl's text for the failed transfer (its error buffer, else the code's text), without the URL's query;
    // for a transfer ended by the stall time-out, how long nothing came.
    std::string errorText(CURLcode code, const std::string& url) const;

    // Ends the transfer once the connection is up and no byte has moved for this long (0: never), and as soon
    // as StopTransfers() is called.
    void endWhenSilentFor(long seconds);

private:
    // How long the transfer has been silent, checked by libcurl's progress calls (at least one a second).
    struct Silence {
        CURL* handle = nullptr;
        long limitSeconds = 0;
        curl_off_t moved = -1;
        std::chrono::steady_clock::time_point since;
        bool tripped = false;
        bool stopped = false;
    };
    static int onProgress(void* silence, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded);

    CURL* handle_;
    char error_[CURL_ERROR_SIZE] = {};
    Silence silence_;
};

// The URL as it can be handed to libcurl: bytes that cannot stand in a request line (controls, space, DEL)
// and "#" (which would end the target) are percent-encoded; every other byte stays as it is.
std::string sendableUrl(const std::string& url);

// Sets what every exchange shares: the URL taken as given (no dot-segment removal), http and https only,
// certificate and host checks on, no signals, and the time-outs (connect; stall: no byte for that long).
void setCommonOptions(Easy& easy, const std::string& url, const Timeouts& timeouts);

} // namespace transport::curl
