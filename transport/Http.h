#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>

namespace platform {
struct Settings;
}

namespace transport {

// How long an exchange may wait. Zero means the library's own default.
struct Timeouts {
    long connectSeconds = 30; // establishing the connection
    long stallSeconds = 60;   // once connected, no byte sent or received for this long ends the exchange
};

// The largest REST reply taken. The service's replies are a few kilobytes; a larger one comes from a broken or
// hostile endpoint and ends the exchange.
inline constexpr std::size_t kMaxReplyBytes = 16u << 20;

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
//
// The URL is taken as the caller built it, unencoded: its path and query go onto the request line byte for
// byte, "&" and "=" inside values included, and no "." or ".." segment is resolved. The only bytes that are
// percent-encoded are those that cannot stand in a request line at all - control characters, space and
// DEL - and "#", which would otherwise end the target there; a raw CR or LF would split the request.
// Bytes above 0x7F go out unchanged.
class Http {
public:
    explicit Http(Timeouts timeouts = {});
    ~Http();
    Http(const Http&) = delete;
    Http& operator=(const Http&) = delete;

    // Sends an HTTP/1.0 POST ("Connection: keep-alive", "Content-Length: 0", form content type, empty
    // body) to the URL as given (see above; no redirects followed) over a new connection that is closed
    // afterwards, and returns the body of a 2xx reply byte for byte (a body over kMaxReplyBytes throws
    // HttpError with status 0 saying so). Any other status, a redirect or a 304
    // included, throws HttpError with the status code, the reason phrase and the status line as message;
    // a failed connection or a time-out throws HttpError with status 0 and libcurl's error text. No
    // message carries the URL's query, which holds the key.
    std::string post(const std::string& url);

private:
    Timeouts timeouts_;
};

// Fetches a URL into a file with a blocking GET. Never throws. The body goes to a hidden temporary file in
// the target's folder that is renamed over the target only after a complete 2xx reply (as long as its
// Content-Length said, where it said one), so a failed fetch leaves the target as it was. Redirects are
// followed, at most five, as the platform's own download follows them. The URL is sent as Http::post
// sends it. True on success.
bool DownloadToFile(const std::string& url, const std::string& path, Timeouts timeouts = {});
// The same; on failure, reason says why (never with the URL's query).
bool DownloadToFile(const std::string& url, const std::string& path, Timeouts timeouts, std::string& reason);

// Ends every exchange under way, and every later one at once, with an error ("stopped"): the program is
// stopping. Safe to call from a signal handler.
void StopTransfers();
// True once StopTransfers() was called.
bool transfersStopped();

// The connect and stall time-outs of the settings: every exchange of the program takes its time-outs from here.
Timeouts timeoutsFrom(const platform::Settings& settings);

} // namespace transport
