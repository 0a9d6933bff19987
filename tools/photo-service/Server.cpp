#include "Server.h"

#include "Replies.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace photoservice {

namespace {

// The number of the connection the current worker thread is serving (see CountingQueue).
thread_local int tConnection = 0;
// Whether the request the current worker thread is serving has been logged.
thread_local bool tLogged = false;

// httplib hands each accepted connection to the task queue as one task that serves every request of that
// connection; numbering the tasks numbers the connections.
class CountingQueue : public httplib::TaskQueue {
public:
    // Connections are served by a pool of 32 threads.
    explicit CountingQueue(std::atomic<int>& counter) : pool_(32), counter_(counter) {}
    void enqueue(std::function<void()> fn) override {
        // The number is taken when httplib enqueues the connection, not when a thread picks it up,
        // so numbers follow accept order starting at 1.
        const int number = ++counter_;
        pool_.enqueue([fn = std::move(fn), number] {
            // Set before fn runs, so every request of this connection reads it in logOnce; the
            // next task on the same thread overwrites it.
            tConnection = number;
            fn();
        });
    }
    void shutdown() override { pool_.shutdown(); }

private:
    httplib::ThreadPool pool_;
    std::atomic<int>& counter_;
};

// rfind starting at position 0 can only match at the start, so this is a prefix test that does not
// scan the rest of the text.
bool startsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

bool isRestPath(const std::string& path) {
    return startsWith(path, "/services/rest");
}

// At least one character must precede the extension: "/a.jpg" qualifies, ".jpg" alone does not.
bool isImagePath(const std::string& path) {
    return path.size() > 4 && path.compare(path.size() - 4, 4, ".jpg") == 0;
}

// Any status not listed, e.g. 418, gets "Error", so its page reads "418 Error".
const char* reasonPhrase(int status) {
    switch (status) {
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "Error";
    }
}

std::string htmlPage(const std::string& title) {
    return "<!DOCTYPE html>\n<html><head><title>" + xmlEscape(title) + "</title></head><body><h1>" + xmlEscape(title) +
           "</h1></body></html>\n";
}

} // namespace

Server::Server(const Options& options, const Catalogue& catalogue) : options_(options), catalogue_(catalogue) {
    // httplib calls this factory to make its queue; the queue holds a reference to connections_,
    // so the Server must outlive it.
    http_.new_task_queue = [this] { return new CountingQueue(connections_); };

    // The log is written where the request's body has been read: in the handlers, in the error handler for
    // an address without a handler, and after the reply for a request that never reached routing.
    http_.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
        // Clears the flag for each request before routing; Unhandled lets httplib go on to the
        // routes.
        tLogged = false;
        return httplib::Server::HandlerResponse::Unhandled;
    });
    http_.set_logger([this](const httplib::Request& req, const httplib::Response&) {
        // A no-op when a handler or the error handler has already logged this request.
        logOnce(req);
        tLogged = false; // ready for the connection's next request
    });

    // The optional "moved/" prefix lets the redirect target from applyFaults reach the same
    // handler.
    http_.Get(R"(/(?:moved/)?services/rest/?)", route(&Server::serveRest));
    http_.Post(R"(/(?:moved/)?services/rest/?)", route(&Server::serveRest));
    // Captures 1 to 4 are the server, photo id, secret and size letter; e.g. /7/123_ab12_m.jpg
    // gives 7, 123, ab12 and m.
    http_.Get(R"(/(?:moved/)?([0-9]+)/([0-9]+)_([0-9a-f]+)_([a-z])\.jpg)", route(&Server::serveImage));
    http_.Get(R"(/(?:moved/)?photos/.*)", route(&Server::servePage));

    http_.set_error_handler([this](const httplib::Request& req, httplib::Response& res) {
        logOnce(req);
        // Fills only an empty reply, so a fault page or a content provider that is already set is
        // kept.
        if (res.body.empty() && !res.content_provider_) {
            res.set_content(htmlPage(std::to_string(res.status) + " " + reasonPhrase(res.status)), "text/html");
        }
    });
    // Any exception from a handler becomes a 500 page, and the exception itself is dropped.
    http_.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        res.status = 500;
        res.set_content(htmlPage("500 Internal Server Error"), "text/html");
    });
}

int Server::bind() {
    // Port 0 lets httplib pick a free port and returns the port it picked; a fixed port that
    // cannot be bound gives -1.
    const int port = options_.port == 0 ? http_.bind_to_any_port("127.0.0.1")
                                        : (http_.bind_to_port("127.0.0.1", options_.port) ? options_.port : -1);
    if (port > 0) {
        // Set only on success, and needed before run, because redirects and REST replies build
        // addresses from it.
        baseUrl_ = "http://127.0.0.1:" + std::to_string(port);
    }
    return port;
}

bool Server::run() {
    return http_.listen_after_bind();
}

void Server::stop() {
    // Set before http_.stop() so that content providers looping in deliver see it and return,
    // freeing their threads.
    stopping_ = true;
    http_.stop();
}

httplib::Server::Handler Server::route(void (Server::*serve)(const httplib::Request&, httplib::Response&)) {
    return [this, serve](const httplib::Request& req, httplib::Response& res) {
        // Logging first records the request even when a fault replaces the reply.
        logOnce(req);
        if (!applyFaults(req, res)) {
            (this->*serve)(req, res);
        }
    };
}

bool Server::applyFaults(const httplib::Request& req, httplib::Response& res) {
    if (!faultsApply(req)) {
        return false;
    }
    // Latency comes first and combines with the other faults: with latencyMs 200 and failStatus
    // 503, the client waits 200 ms and then gets a 503 page.
    if (options_.latencyMs > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(options_.latencyMs));
    }
    // A failure status wins over a redirect when both are set.
    if (options_.failStatus != 0) {
        res.status = options_.failStatus;
        res.set_content(htmlPage(std::to_string(options_.failStatus) + " " + reasonPhrase(options_.failStatus)),
                        "text/html");
        return true;
    }
    if (options_.redirect != 0) {
        // req.target keeps the query, so /services/rest?x=1 goes to
        // baseUrl_/moved/services/rest?x=1, which faultsApply exempts, so the redirect ends after
        // one hop.
        res.set_redirect(baseUrl_ + "/moved" + req.target, options_.redirect);
        res.set_content(htmlPage("Moved"), "text/html");
        return true;
    }
    return false; // stalls and cut-short bodies come with the reply itself (deliver)
}

void Server::logOnce(const httplib::Request& req) {
    if (tLogged) {
        return;
    }
    // Set before writing, so later calls for the same request from the error handler or logger
    // skip it.
    tLogged = true;
    LoggedRequest entry;
    entry.connection = tConnection;
    entry.method = req.method;
    entry.target = req.target;
    entry.version = req.version;
    for (const auto& [name, value] : req.headers) {
        // httplib files the peer's and its own address among the headers; they were never sent.
        if (name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" && name != "LOCAL_PORT") {
            entry.headers.emplace_back(name, value);
        }
    }
    entry.body = req.body;
    log_.write(entry);
}

bool Server::faultsApply(const httplib::Request& req) const {
    if (startsWith(req.path, "/moved/")) {
        return false;
    }
    switch (options_.faultScope) {
    case FaultScope::All:
        // Photo pages are never in scope, only REST and .jpg paths.
        return isRestPath(req.path) || isImagePath(req.path);
    case FaultScope::Rest:
        return isRestPath(req.path);
    case FaultScope::Images:
        return isImagePath(req.path);
    }
    return false;
}

void Server::deliver(const httplib::Request& req, httplib::Response& res, std::string body, std::string type) {
    // Checked again because applyFaults returning false still leaves the body and transport faults
    // to apply.
    const bool faulty = faultsApply(req);
    if (faulty) {
        switch (options_.body) {
        case BodyFault::Html:
            body = htmlPage("Service temporarily unavailable");
            type = "text/html";
            break;
        case BodyFault::Empty:
            body.clear();
            break;
        case BodyFault::Truncated:
            // A 1001-byte body keeps 500 bytes, and the Content-Length matches the shortened body.
            body.resize(body.size() / 2);
            break;
        case BodyFault::None:
            break;
        }
    }
    // Without a transport fault, the body, possibly replaced, goes out whole.
    if (!faulty || (!options_.stall && !options_.cutShort && options_.trickleMs == 0)) {
        res.set_content(body, type);
        return;
    }
    // The announced length is the full body's, so stall and cut-short send less than they promise,
    // and trickle does too for bodies over 3 bytes.
    const size_t length = body.size();
    if (options_.stall) {
        // The headers go out before the provider runs; then nothing until the stall ends.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(options_.stallSeconds);
        res.set_content_provider(length, type, [this, until](size_t, size_t, httplib::DataSink& sink) {
            // Polls every 20 ms, so stop() or a closed client ends the wait within about that
            // time.
            while (!stopping_ && std::chrono::steady_clock::now() < until && sink.is_writable()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            return false; // closes the connection without the body
        });
        return;
    }
    if (options_.trickleMs > 0) {
        // One byte per call, with a pause before each: with trickleMs 500 the client gets 3 bytes
        // over 1.5 s, and then the connection closes.
        static constexpr size_t kTrickledBytes = 3;
        const auto pause = std::chrono::milliseconds(options_.trickleMs);
        res.set_content_provider(length, type,
                                 [this, pause, body = std::move(body)](size_t offset, size_t, httplib::DataSink& sink) {
                                     // offset grows by the one byte written, so this ends after
                                     // three calls, or at the body's end if the body is shorter.
                                     if (offset >= std::min<size_t>(kTrickledBytes, body.size())) {
                                         return false; // closes the connection
                                     }
                                     std::this_thread::sleep_for(pause);
                                     return !stopping_ && sink.write(body.data() + offset, 1);
                                 });
        return;
    }
    res.set_content_provider(length, type, [body = std::move(body)](size_t offset, size_t, httplib::DataSink& sink) {
        // Only the first call writes: a 10-byte body sends 5 bytes, and false then ends the reply
        // 5 bytes short of the announced 10.
        if (offset == 0) {
            sink.write(body.data(), body.size() / 2);
        }
        return false; // closes the connection with the body half sent
    });
}

void Server::serveRest(const httplib::Request& req, httplib::Response& res) {
    Params params;
    for (const auto& [name, value] : req.params) {
        params.emplace(name, value); // the first of a repeated name stays
    }
    const RestContext context{catalogue_, options_.apiKey, baseUrl_};
    std::string reply = answerRest(context, params);
    if (options_.restPadding > 0) {
        // A comment is the one thing a reader skips wherever it stands; this one ends the reply.
        const size_t padding = static_cast<size_t>(std::max<long long>(options_.restPadding, 8));
        reply += "<!--" + std::string(padding - 7, '.') + "-->";
    }
    deliver(req, res, std::move(reply), "text/xml; charset=utf-8");
}

void Server::servePage(const httplib::Request& req, httplib::Response& res) {
    res.set_content(htmlPage("Photo page " + req.path), "text/html");
}

void Server::serveImage(const httplib::Request& req, httplib::Response& res) {
    const Photo* photo = catalogue_.find(req.matches[2]);
    // The server and secret in the address must match the catalogue's too; any mismatch is a 404,
    // just like an unknown id.
    if (photo == nullptr || photo->server != req.matches[1] || photo->secret != req.matches[3]) {
        res.status = 404;
        return;
    }
    // An unknown size letter also gives a 404, whose empty body the error handler fills.
    auto image = images_.get(*photo, req.matches[4].str()[0]);
    if (!image) {
        res.status = 404;
        return;
    }
    // Images get the same body and transport faults as REST replies when they are in scope.
    deliver(req, res, std::move(image->first), image->second);
}

} // namespace photoservice
