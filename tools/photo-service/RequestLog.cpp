/*
 * Turns each logged request into one JSON line and appends it to a file. open sets the FILE
 * handle, which the destructor closes. write builds the line under the mutex, escaping every text
 * field with jsonString, numbering it from seq_, and flushing it. open takes no lock, so it has to
 * come before any write from another thread.
 */
#include "RequestLog.h"

namespace photoservice {

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

RequestLog::~RequestLog() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

bool RequestLog::open(const std::string& path) {
    file_ = std::fopen(path.c_str(), "a");
    return file_ != nullptr;
}

void RequestLog::write(const LoggedRequest& request) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (file_ == nullptr) {
        return;
    }
    // seq_ is incremented under the lock, so the numbers follow write order across threads and
    // restart at 1 for each RequestLog, even when appending to an older file.
    std::string line = "{\"seq\":" + std::to_string(++seq_) + ",\"connection\":" + std::to_string(request.connection) +
                       ",\"method\":" + jsonString(request.method) + ",\"target\":" + jsonString(request.target) +
                       ",\"version\":" + jsonString(request.version) + ",\"headers\":[";
    for (size_t i = 0; i < request.headers.size(); ++i) {
        line +=
            (i ? ",[" : "[") + jsonString(request.headers[i].first) + "," + jsonString(request.headers[i].second) + "]";
    }
    line += "],\"body\":" + jsonString(request.body) + "}\n";
    std::fwrite(line.data(), 1, line.size(), file_);
    std::fflush(file_);
}

} // namespace photoservice
