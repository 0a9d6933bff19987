#pragma once

#include "platform/MessageSink.h"

#include <exception>
#include <utility>

namespace platform {

// Runs an event handler the way the toolkit's default handling treats an error that escapes it: the
// error's text goes to a message box (error icon, OK, the application's caption) and the program goes on.
template <typename F>
void runShowingErrors(MessageSink& sink, F&& handler) {
    try {
        std::forward<F>(handler)();
    } catch (const std::exception& e) {
        sink.show(MessageSink::Kind::Error, e.what());
    } catch (...) {
        sink.show(MessageSink::Kind::Error, "Unknown error");
    }
}

} // namespace platform
