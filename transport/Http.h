#pragma once

#include <stdexcept>
#include <string>

namespace transport {

// How long an exchange may wait. Zero means the library's own default.
struct Timeouts {
    long connectSeconds = 30; // establishing the connection
    long stallSeconds = 60;   // no byte received for this long ends the exchange
};

// A failed exchange. status is the HTTP status code of a non-2xx reply, or 0 when the connection
// itself failed (name not resolved, refused, reset, closed early, timed out).
class HttpError : public std::runtime_error {
public:
    HttpError(int status, std::string statusText, const std::string& message)
        : std::runtime_error(message), status_(status), statusText_(std::move(statusText)) {}
    int status() const { return status_; }
    const std::string& statusText() const { return statusText_; }

private:
    int status_;
    std::string statusText_;
};

// The REST exchange of one photo-service client. Every request opens a connection of its own.
class Http {
public:
    explicit Http(Timeouts timeouts = {});
    ~Http();
    Http(const Http&) = delete;
    Http& operator=(const Http&) = delete;

    // Sends an HTTP/1.0 POST with an empty form body to the URL exactly as given (no re-encoding, no
    // redirects followed) and returns the body of a 2xx reply byte for byte. Throws HttpError for any
    // other status and for a failed connection.
    std::string post(const std::string& url);

private:
    Timeouts timeouts_;
};

// Fetches a URL into a file with a blocking GET. Never throws. The body goes to a temporary file in the
// target's folder that is renamed over the target only after a complete 2xx reply, so a failed fetch
// leaves the target as it was. True on success.
bool DownloadToFile(const std::string& url, const std::string& path, Timeouts timeouts = {});

} // namespace transport
