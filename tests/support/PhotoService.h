#pragma once

#include "support/TempDir.h"
#include "tools/photo-service/Catalogue.h"

#include <map>
#include <string>
#include <vector>

namespace testsupport {

// The kinds of awkward photo in the simulator's catalogue (see muralto-photo-service --help).
using photoservice::Quirk;

// The id of the photo at a position of the simulator's catalogue, which is also its position in today's
// list unless --hostile-ids puts other photos first: photoIdAt(0) is the first photo.
std::string photoIdAt(int position);
// The catalogue position of the awkward photo of that kind; every one is on the first page of 21.
int positionOf(Quirk kind);
// The id of the awkward photo of that kind.
std::string photoIdOf(Quirk kind);

// Orders header names without regard to letter case, as HTTP compares them.
struct CaseInsensitiveLess {
    bool operator()(const std::string& a, const std::string& b) const;
};

// One request as the simulator received it.
struct ServiceRequest {
    int connection = 0;  // 1 for the first connection the simulator accepted, counting up
    std::string method;  // "GET", "POST"
    std::string target;  // the raw request target: path and query, bytes exactly as sent
    std::string version; // "HTTP/1.0", "HTTP/1.1"
    std::map<std::string, std::string, CaseInsensitiveLess> headers; // a repeated name keeps its first value
    std::string body;

    // The header's value, or "" when the request did not carry it.
    std::string header(const std::string& name) const;
    // True when the request carried the header.
    bool hasHeader(const std::string& name) const { return headers.count(name) != 0; }
};

// Runs the photo-service simulator (muralto-photo-service) on a free port of 127.0.0.1 for the life of
// this object, with its port file and request log in a temporary folder. Throws std::runtime_error when
// the simulator does not come up within a few seconds. On Windows the simulator is the Linux build's,
// started under wine from the path in MURALTO_TEST_SIMULATOR (a Windows path such as Z:\...). Example:
//
//     testsupport::PhotoService service({"--photos", "30", "--faults-on", "images", "--fail-status", "500"});
//     transport::Http http;
//     std::string xml = http.post(service.restUrl("flickr.photos.getInfo", "&photo_id=52000000001"));
//     EXPECT_EQ(service.requests().back().version, "HTTP/1.0");
//
// The catalogue's awkward photos have fixed ids: photoIdOf() names them.
class PhotoService {
public:
    // The api_key the simulator expects unless the options name another with --api-key.
    static constexpr const char* kApiKey = "7c4e19a0b25d83f6e1a9c07d4b3f5e28";

    // Starts the simulator with these extra command-line options (see muralto-photo-service --help).
    explicit PhotoService(const std::vector<std::string>& options = {});
    // Stops the simulator (see stop()).
    ~PhotoService();
    PhotoService(const PhotoService&) = delete;
    PhotoService& operator=(const PhotoService&) = delete;

    // The port the simulator listens on.
    int port() const { return port_; }
    // "http://127.0.0.1:PORT": the REST endpoint and the image host alike.
    std::string baseUrl() const;
    // baseUrl() + "/services/rest/?method=" + method + "&api_key=" + kApiKey + query (query starts with "&").
    std::string restUrl(const std::string& method, const std::string& query = "") const;
    // Points the program's settings at this simulator: sets MURALTO_REST_ENDPOINT and MURALTO_IMAGE_HOST
    // in this process's environment (they stay set after the object ends).
    void exportEndpoints() const;

    // Every request received so far, oldest first, read afresh from the simulator's log.
    std::vector<ServiceRequest> requests() const;

    // Stops the simulator with SIGTERM and waits for it (SIGKILL after five seconds). Afterwards the port
    // is closed, so a connection to it is refused. Returns the simulator's exit code: 0 for a clean stop,
    // -1 when it had to be killed or was already stopped. On Windows, where wine gives no exit code of a
    // Linux program, it removes the file the simulator watches and waits for the port to close: 0 when it
    // closed within five seconds, -1 otherwise.
    int stop();

private:
    // The system's part (PhotoService_posix.cpp, PhotoService_win32.cpp).
    // Starts the simulator with these arguments, its output going to the file "output.txt" of dir_.
    void launch(std::vector<std::string> arguments);
    // False once the simulator is known to have ended.
    bool running();
    // A path of this program as the simulator names the same file.
    static std::string simulatorPath(const std::string& path);

    TempDir dir_;
    long pid_ = -1; // the simulator's process id while it runs
    int port_ = 0;
};

} // namespace testsupport
