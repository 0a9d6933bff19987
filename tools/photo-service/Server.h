#pragma once

#include "Catalogue.h"
#include "Images.h"
#include "Options.h"
#include "RequestLog.h"

#include <atomic>
#include <httplib.h>
#include <string>

namespace photoservice {

// The HTTP side: routes, faults and the request log, on 127.0.0.1 only.
class Server {
public:
    Server(const Options& options, const Catalogue& catalogue);

    // Binds the listening socket; returns the port, or -1 when it cannot bind.
    int bind();
    // Opens the request log; false when it cannot be opened.
    bool openLog(const std::string& path) { return log_.open(path); }
    // Serves until stop(); false when the server could not run.
    bool run();
    // Ends run(): stalled replies give up, open connections close.
    void stop();

private:
    // A handler that logs the request, applies the faults that replace a reply, then serves.
    httplib::Server::Handler route(void (Server::*serve)(const httplib::Request&, httplib::Response&));
    // Latency, then a failure status or a redirect; true when the reply is made.
    bool applyFaults(const httplib::Request& req, httplib::Response& res);
    // Logs the request unless it has been logged already.
    void logOnce(const httplib::Request& req);
    bool faultsApply(const httplib::Request& req) const;
    // Puts the body into the reply: replaced, stalled or cut short when the faults ask for it.
    void deliver(const httplib::Request& req, httplib::Response& res, std::string body, std::string type);
    void serveRest(const httplib::Request& req, httplib::Response& res);
    void serveImage(const httplib::Request& req, httplib::Response& res);
    void servePage(const httplib::Request& req, httplib::Response& res);

    const Options& options_;
    const Catalogue& catalogue_;
    httplib::Server http_;
    ImageCache images_;
    RequestLog log_;
    std::string baseUrl_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
};

} // namespace photoservice
