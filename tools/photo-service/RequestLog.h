#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>
#include <utility>

namespace photoservice {

// What the log records of one request, as it arrived.
struct LoggedRequest {
    int connection = 0; // 1 for the first accepted connection, counting up
    std::string method;
    std::string target; // raw, as on the request line
    std::string version;
    std::vector<std::pair<std::string, std::string>> headers; // names as sent, sorted by name
    std::string body;
};

// Appends one JSON object per request, one per line, flushed at once so that a reader sees every request
// that has been answered. Bytes outside printable ASCII are written as \u00XX, one escape per byte, so a
// reader recovers the exact bytes.
class RequestLog {
public:
    RequestLog() = default;
    ~RequestLog();
    RequestLog(const RequestLog&) = delete;
    RequestLog& operator=(const RequestLog&) = delete;

    // Opens (appends to) the file; false when it cannot be opened.
    bool open(const std::string& path);
    // Writes one line; does nothing when no file is open.
    void write(const LoggedRequest& request);

private:
    std::mutex mutex_;
    std::FILE* file_ = nullptr;
    long long seq_ = 0;
};

// text as a JSON string literal, quotes included (see RequestLog for the escaping of bytes).
std::string jsonString(const std::string& text);

} // namespace photoservice
