// muralto-photo-service: a stand-in for the photo service on 127.0.0.1, for tests and the offline demo.
#include "Catalogue.h"
#include "Options.h"
#include "Server.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <pthread.h>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>

namespace {

// Writes the port under a temporary name first, so a reader never sees half a number.
bool writePortFile(const std::string& path, int port) {
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << port << "\n";
        if (!out) {
            return false;
        }
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

} // namespace

int main(int argc, char** argv) {
    photoservice::Options options;
    try {
        options = photoservice::parseOptions(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "muralto-photo-service: " << e.what() << "\n";
        return 2;
    }
    if (options.help) {
        std::cout << photoservice::helpText();
        return 0;
    }
    if (!options.outputFile.empty() && std::freopen(options.outputFile.c_str(), "w", stderr) == nullptr) {
        std::cerr << "muralto-photo-service: cannot write " << options.outputFile << "\n";
        return 1;
    }

    // Every thread starts with SIGTERM and SIGINT blocked; the main thread takes them with sigwait.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    if (options.exitWithParent) {
        // The parent's end sends SIGTERM, which the main thread takes below; a parent that ended before
        // this call is seen by its pid changing.
        const pid_t parent = getppid();
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) {
            return 0;
        }
    }

    photoservice::CatalogueVariant variant;
    variant.originalWidth = options.originalWidth;
    variant.originalHeight = options.originalHeight;
    variant.hostileIds = options.hostileIds;
    variant.awkwardFrom = options.awkwardFrom;
    const photoservice::Catalogue catalogue(options.photos, options.seed, variant);
    photoservice::Server server(options, catalogue);
    if (!options.logFile.empty() && !server.openLog(options.logFile)) {
        std::cerr << "muralto-photo-service: cannot open the log " << options.logFile << "\n";
        return 1;
    }
    const int port = server.bind();
    if (port <= 0) {
        std::cerr << "muralto-photo-service: cannot listen on 127.0.0.1:" << options.port << "\n";
        return 1;
    }
    if (!options.portFile.empty() && !writePortFile(options.portFile, port)) {
        std::cerr << "muralto-photo-service: cannot write " << options.portFile << "\n";
        return 1;
    }
    std::cerr << "muralto-photo-service: listening on http://127.0.0.1:" << port << "\n";

    std::atomic<bool> served{true};
    std::atomic<bool> finished{false};
    std::thread serving([&] {
        served = server.run();
        finished = true;
        // A server that ends by itself wakes the main thread as a stop signal would.
        kill(getpid(), SIGTERM);
    });
    // Stopped by a file's removal: a process under wine that started this one cannot signal it.
    std::atomic<bool> stopping{false};
    std::thread watching;
    if (!options.exitWhenGone.empty()) {
        watching = std::thread([&] {
            while (!stopping) {
                if (access(options.exitWhenGone.c_str(), F_OK) != 0) {
                    kill(getpid(), SIGTERM);
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
        });
    }
    int signal = 0;
    sigwait(&stopSignals, &signal);
    stopping = true;
    if (watching.joinable()) {
        watching.join();
    }
    // A stop that comes before the server has begun to listen is not seen by it: ask until it has ended.
    while (!finished) {
        server.stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    serving.join();
    return served ? 0 : 1;
}
