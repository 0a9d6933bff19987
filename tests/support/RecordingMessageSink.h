#pragma once

#include "platform/MessageSink.h"

#include <string>
#include <vector>

namespace testsupport {

// Keeps every message instead of showing it, so that nothing waits for a user.
class RecordingMessageSink : public platform::MessageSink {
public:
    struct Message {
        Kind kind;
        std::string text;
    };
    void show(Kind kind, const std::string& text) override { messages.push_back({kind, text}); }

    std::vector<Message> messages;
};

} // namespace testsupport
