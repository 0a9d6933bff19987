// Running the simulator: its request log, the faults on demand, its help and its stop.
#include "SimulatorClient.h"

#include <atomic>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>

using simtest::get;
using simtest::rest;
using simtest::runSimulator;
using testsupport::photoIdOf;
using testsupport::PhotoService;

TEST(SimulatorRun, LogsEveryRequestWithItsConnection) {
    PhotoService service({"--photos", "3"});
    {
        // The block ends this client, so its connection is closed before the second client
        // connects.
        httplib::Client keepAlive("127.0.0.1", service.port());
        keepAlive.set_keep_alive(true);
        // Without URL encoding the raw UTF-8 bytes and %41 go out as written, and the log has to
        // show them unchanged.
        keepAlive.set_url_encode(false);
        ASSERT_TRUE(keepAlive.Get(rest("flickr.interestingness.getList").c_str(), {{"X-Probe", "one"}}));
        ASSERT_TRUE(keepAlive.Post("/services/rest/?method=m&d=caf\xc3\xa9%41&e=a=b", "a=b&c", "text/plain"));
    }
    httplib::Client another("127.0.0.1", service.port());
    ASSERT_TRUE(another.Get("/no/such/place"));

    // One entry per request; connections are numbered from 1 in the order they are accepted.
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].connection, 1);
    EXPECT_EQ(requests[1].connection, 1); // the same kept-alive connection
    EXPECT_EQ(requests[2].connection, 2);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].version, "HTTP/1.1");
    EXPECT_EQ(requests[0].target, rest("flickr.interestingness.getList"));
    // Header lookup ignores case: "x-probe" finds the X-Probe that was sent. Host carries the
    // port.
    EXPECT_EQ(requests[0].header("x-probe"), "one");
    EXPECT_EQ(requests[0].header("Host"), "127.0.0.1:" + std::to_string(service.port()));
    // Only headers that the client sent appear in the log.
    EXPECT_FALSE(requests[0].hasHeader("REMOTE_ADDR"));
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].target, "/services/rest/?method=m&d=caf\xc3\xa9%41&e=a=b");
    EXPECT_EQ(requests[1].body, "a=b&c");
    // "a=b&c" is 5 bytes.
    EXPECT_EQ(requests[1].header("Content-Length"), "5");
    EXPECT_EQ(requests[2].target, "/no/such/place");
}

TEST(SimulatorRun, FaultsActWhereTheyAreAsked) {
    struct Case {
        std::vector<std::string> options;
        int restStatus, imageStatus; // -1: no complete reply
    };
    // Without --faults-on, a fault hits both REST and images. Latency alone only delays a reply,
    // so both still answer 200.
    const std::vector<Case> cases = {
        {{"--fail-status", "503"}, 503, 503},
        {{"--fail-status", "500", "--faults-on", "rest"}, 500, 200},
        {{"--fail-status", "404", "--faults-on", "images"}, 200, 404},
        {{"--redirect", "302", "--faults-on", "rest"}, 302, 200},
        {{"--redirect", "307", "--faults-on", "images"}, 200, 307},
        {{"--cut-short", "--faults-on", "rest"}, -1, 200},
        {{"--cut-short", "--faults-on", "images"}, 200, -1},
        {{"--stall", "--stall-seconds", "1", "--faults-on", "images"}, 200, -1},
        {{"--latency", "50", "--faults-on", "all"}, 200, 200},
    };
    // Where the image is: the same for every run, as the catalogue does not change.
    std::string image;
    {
        PhotoService plain({"--photos", "3"});
        const std::string sizes = get(plain, rest("flickr.photos.getSizes", "&photo_id=52000000001")).body;
        // The second size of the first photo, with the base URL cut off, so the path works against
        // each new service's own port.
        image = simtest::named(simtest::elements(sizes), "size").at(1).attr("source").substr(plain.baseUrl().size());
    }
    const std::string list = rest("flickr.interestingness.getList");
    for (const Case& c : cases) {
        std::vector<std::string> options = c.options;
        options.insert(options.end(), {"--photos", "3"});
        // A fresh service for each case, so the faults of one case do not carry into the next.
        PhotoService service(options);
        // The first and last options, e.g. "--fail-status images".
        const std::string label = c.options[0] + " " + c.options.back();
        const auto restReply = get(service, list);
        const auto imageReply = get(service, image);
        EXPECT_EQ(restReply.status, c.restStatus) << label;
        EXPECT_EQ(imageReply.status, c.imageStatus) << label;
        for (const auto& [reply, path] : {std::pair(restReply, list), std::pair(imageReply, image)}) {
            if (reply.status >= 300 && reply.status < 400) {
                // A redirect points at the same reply without faults.
                EXPECT_EQ(reply.location, service.baseUrl() + "/moved" + path) << label;
                const auto moved = get(service, reply.location.substr(service.baseUrl().size()));
                EXPECT_EQ(moved.status, 200) << label;
                EXPECT_FALSE(moved.body.empty()) << label;
            }
        }
    }
}

TEST(SimulatorRun, StopsCleanlyWhileAReplyStalls) {
    // Only REST stalls, for the default stall time.
    PhotoService service({"--stall", "--faults-on", "rest"});
    std::atomic<int> status{0};
    std::thread stalled([&] { status = get(service, rest("flickr.interestingness.getList")).status; });
    // Waits until the request is logged, so the stop comes while the reply is stalling.
    while (service.requests().empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The stop exits with 0 during the stall, and the client then gets no complete reply (-1).
    EXPECT_EQ(service.stop(), 0);
    stalled.join();
    EXPECT_EQ(status, -1);
}

TEST(SimulatorRun, HelpNamesEveryOptionAndSpecialPhoto) {
    const auto [help, code] = runSimulator("--help");
    EXPECT_EQ(code, 0);
    for (const char* word : {"--port", "--port-file", "--log", "--photos", "--seed", "--api-key", "--faults-on",
                             "--latency", "--fail-status", "--redirect", "--stall", "--stall-seconds", "--cut-short"}) {
        // Two spaces before the option and one after it, so "--port" is not matched by the
        // "--port-file" line.
        EXPECT_NE(help.find(std::string("  ") + word + " "), std::string::npos) << word;
    }
    // Each awkward photo under the id that its place in the catalogue gives it.
    for (const photoservice::SpecialPhoto& special : photoservice::specialPhotos()) {
        // Two spaces, the photo's id, two spaces and its description, up to the end of the line.
        const std::string line = "  " + photoIdOf(special.quirk) + "  " + special.description + "\n";
        EXPECT_NE(help.find(line), std::string::npos) << line;
    }
}

TEST(SimulatorRun, RefusesABadCommandLine) {
    // An unknown option, a missing value, an out-of-range port, an unknown fault target and a
    // non-numeric status each end with exit code 2 and a message prefixed with the program's name.
    for (const char* arguments : {"--bogus", "--port", "--port 70000", "--faults-on nowhere", "--fail-status x"}) {
        const auto [output, code] = runSimulator(arguments);
        EXPECT_EQ(code, 2) << arguments;
        EXPECT_NE(output.find("muralto-photo-service: "), std::string::npos) << arguments;
    }
}
