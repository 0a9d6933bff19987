/*
 * Implements the PhotoService fixture. The constructor launches the simulator with port 0, a port
 * file and a request log in dir_, then polls until a port is read. requests() rereads the whole
 * log, which has one JSON object per line, and turns each line into a ServiceRequest through
 * LogLineParser. The destructor calls stop() and records a test failure when the exit code is
 * positive.
 */
#include "support/PhotoService.h"

#include <QByteArray>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

namespace testsupport {

namespace {

// Reads the simulator's log lines: flat JSON objects whose only nested value is "headers", an array of
// [name, value] pairs. Strings use \u00XX for one byte each, as the simulator writes them.
class LogLineParser {
public:
    // Keeps a reference to the line, so the line must outlive the parser. requests() parses a line
    // within the same statement that constructs the parser.
    explicit LogLineParser(const std::string& line) : s_(line) {}

    // Reads keys until the closing '}'. An optional ',' is taken before each key, so the first key
    // and later keys share one path. "seq" is read and dropped, and any other unknown key must
    // still hold a string.
    ServiceRequest parse() {
        ServiceRequest r;
        expect('{');
        while (!take('}')) {
            take(',');
            const std::string key = string();
            expect(':');
            if (key == "headers") {
                expect('[');
                while (!take(']')) {
                    take(',');
                    expect('[');
                    std::string name = string();
                    expect(',');
                    std::string value = string();
                    expect(']');
                    // The map compares names without case, so emplace ignores a later "host" after
                    // "Host" and the first value wins.
                    r.headers.emplace(std::move(name), std::move(value));
                }
            } else if (key == "connection") {
                r.connection = static_cast<int>(number());
            } else if (key == "seq") {
                number();
            } else {
                std::string value = string();
                if (key == "method") {
                    r.method = value;
                } else if (key == "target") {
                    r.target = value;
                } else if (key == "version") {
                    r.version = value;
                } else if (key == "body") {
                    r.body = value;
                }
            }
        }
        return r;
    }

private:
    [[noreturn]] void fail() const { throw std::runtime_error("unreadable simulator log line: " + s_); }
    bool take(char c) {
        if (pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    void expect(char c) {
        if (!take(c)) {
            fail();
        }
    }
    // std::stoll skips leading blanks and throws std::invalid_argument when there are no digits.
    // pos_ advances by exactly the characters it used.
    long long number() {
        size_t used = 0;
        const long long n = std::stoll(s_.substr(pos_), &used);
        pos_ += used;
        return n;
    }
    std::string string() {
        expect('"');
        std::string out;
        while (pos_ < s_.size() && s_[pos_] != '"') {
            char c = s_[pos_++];
            if (c == '\\') {
                if (pos_ >= s_.size()) {
                    fail();
                }
                c = s_[pos_++];
                if (c == 'u') {
                    if (pos_ + 4 > s_.size()) {
                        fail();
                    }
                    c = static_cast<char>(std::stoi(s_.substr(pos_, 4), nullptr, 16));
                    pos_ += 4;
                }
            }
            out += c;
        }
        // A string still open at the end of the line fails here, because the loop above stopped at
        // the end of input.
        expect('"');
        return out;
    }

    const std::string& s_;
    size_t pos_ = 0;
};

// A file that is missing or not yet written yields "", which the constructor treats as "no port
// yet".
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

std::string photoIdAt(int position) {
    return photoservice::Catalogue::idAt(position);
}

// specialPosition reports an unknown kind with a negative position, which is turned into an
// exception here.
int positionOf(Quirk kind) {
    const int position = photoservice::specialPosition(kind);
    if (position < 0) {
        throw std::invalid_argument("the catalogue has no awkward photo of that kind");
    }
    return position;
}

std::string photoIdOf(Quirk kind) {
    return photoIdAt(positionOf(kind));
}

// Compares byte by byte after std::tolower, so "Content-Length" and "content-length" are equal and
// neither orders before the other.
bool CaseInsensitiveLess::operator()(const std::string& a, const std::string& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

// Returns "" both when the header is absent and when its value is empty; hasHeader tells the two
// apart.
std::string ServiceRequest::header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

// Port 0 lets the system choose a free port, and the simulator then writes that choice into
// portFile.
PhotoService::PhotoService(const std::vector<std::string>& options) {
    const std::string portFile = dir_.file("port");
    std::vector<std::string> args = {
        "--port", "0", "--port-file", simulatorPath(portFile), "--log", simulatorPath(dir_.file("requests.jsonl"))};
    args.insert(args.end(), options.begin(), options.end());
    launch(std::move(args));

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Checks running() first, so a simulator that exits at start is reported with its output
    // instead of after the ten-second wait.
    while (port_ == 0) {
        if (!running()) {
            throw std::runtime_error("the photo-service simulator ended at start: " + readAll(dir_.file("output.txt")));
        }
        const std::string text = readAll(portFile);
        if (!text.empty()) {
            port_ = std::atoi(text.c_str());
        } else if (std::chrono::steady_clock::now() > deadline) {
            stop();
            throw std::runtime_error("the photo-service simulator wrote no port: " + readAll(dir_.file("output.txt")));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
}

PhotoService::~PhotoService() {
    // A simulator that ends badly (with a sanitizer's report at its exit, say) fails the test that ran it.
    const int code = stop();
    // Only positive codes fail the test, since stop() returns -1 when it had to kill the simulator
    // or it was already stopped.
    if (code > 0) {
        ADD_FAILURE() << "the photo-service simulator ended with status " << code << ":\n"
                      << readAll(dir_.file("output.txt"));
    }
}

std::string PhotoService::baseUrl() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

std::string PhotoService::restUrl(const std::string& method, const std::string& query) const {
    // query is appended verbatim, so it must bring its own leading "&".
    return baseUrl() + "/services/rest/?method=" + method + "&api_key=" + kApiKey + query;
}

void PhotoService::exportEndpoints() const {
    qputenv("MURALTO_REST_ENDPOINT", QByteArray::fromStdString(baseUrl()));
    qputenv("MURALTO_IMAGE_HOST", QByteArray::fromStdString(baseUrl()));
}

// Rereads the log from the start on each call, skipping blank lines. A line the parser cannot read
// throws std::runtime_error.
std::vector<ServiceRequest> PhotoService::requests() const {
    std::vector<ServiceRequest> list;
    std::ifstream in(dir_.file("requests.jsonl"), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty()) {
            list.push_back(LogLineParser(line).parse());
        }
    }
    return list;
}

} // namespace testsupport
