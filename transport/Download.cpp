#include "transport/Http.h"

#include "transport/Curl.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace transport {

namespace {

// The platform's own download follows redirects; so does this one, within a small bound.
constexpr long kMaxRedirects = 5;

// The process's file-creation mask, read without changing it (umask() would, for every thread).
mode_t currentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
        }
    }
    return 022;
}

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
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) {
        reason = "no file name in " + path;
        return false;
    }
    // A hidden name that no listing pattern of the program matches ("*_t.jpg" and the like).
    std::string temporary = folder + "." + name + ".part-XXXXXX";
    std::vector<char> buffer(temporary.begin(), temporary.end());
    buffer.push_back('\0');
    const int fd = mkstemp(buffer.data());
    if (fd < 0) {
        reason = "cannot write in " + (folder.empty() ? std::string(".") : folder) + ": " + std::strerror(errno);
        return false;
    }
    temporary = buffer.data();
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        reason = std::strerror(errno);
        close(fd);
        unlink(temporary.c_str());
        return false;
    }
    bool ok = false;
    try {
        ok = fetchInto(url, file, timeouts, reason);
    } catch (const std::exception& e) {
        reason = e.what();
        ok = false;
    }
    // mkstemp makes the file private; a fetched file gets the usual permissions.
    ok = fchmod(fd, 0666 & ~currentUmask()) == 0 && ok;
    if (std::fclose(file) != 0 && ok) {
        reason = std::string("cannot write the file: ") + std::strerror(errno);
        ok = false;
    }
    if (ok && std::rename(temporary.c_str(), path.c_str()) == 0) {
        return true;
    }
    if (ok) {
        reason = std::string("cannot rename the file into place: ") + std::strerror(errno);
    }
    unlink(temporary.c_str());
    return false;
}

} // namespace transport
