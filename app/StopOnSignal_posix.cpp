/*
 * Installs the handler for SIGINT, SIGTERM and SIGHUP with interrupted calls restarted. It also
 * ignores SIGPIPE, so writing to a closed pipe fails the write instead of ending the process.
 */
#include "app/StopOnSignal.h"

#include <csignal>

namespace {
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
} // namespace

const int kOutputClosedSignal = SIGPIPE;

StopOnSignal::StopOnSignal(void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : kSignals) {
        ::sigaction(sig, &sa, nullptr);
    }
    std::signal(SIGPIPE, SIG_IGN);
}

// SIGPIPE stays ignored after the destructor runs.
StopOnSignal::~StopOnSignal() {
    for (int sig : kSignals) {
        std::signal(sig, SIG_DFL);
    }
}
