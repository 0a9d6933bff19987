#include "app/StopOnSignal.h"

#include <csignal>

namespace {
// The C runtime turns Ctrl-C into SIGINT and Ctrl-Break into SIGBREAK.
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGBREAK};
} // namespace

// Windows has no SIGPIPE; a closed output ends the command with the status it has elsewhere (128 + 13).
const int kOutputClosedSignal = 13;

StopOnSignal::StopOnSignal(void (*handler)(int)) {
    for (int sig : kSignals) {
        std::signal(sig, handler);
    }
}

StopOnSignal::~StopOnSignal() {
    for (int sig : kSignals) {
        std::signal(sig, SIG_DFL);
    }
}
