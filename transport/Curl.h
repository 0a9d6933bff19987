#pragma once

#include "transport/Http.h"

#include <curl/curl.h>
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
    // libcurl's text for the failed transfer (its error buffer, else the code's text), without the URL's query.
    std::string errorText(CURLcode code, const std::string& url) const;

private:
    CURL* handle_;
    char error_[CURL_ERROR_SIZE] = {};
};

// The URL as it can be handed to libcurl: bytes that cannot stand in a request line (controls, space, DEL)
// and "#" (which would end the target) are percent-encoded; every other byte stays as it is.
std::string sendableUrl(const std::string& url);

// Sets what every exchange shares: the URL taken as given (no dot-segment removal), http and https only,
// certificate and host checks on, no signals, and the time-outs (connect; stall = under one byte a second).
void setCommonOptions(const Easy& easy, const std::string& url, const Timeouts& timeouts);

} // namespace transport::curl
