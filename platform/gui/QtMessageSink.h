#pragma once

#include "platform/MessageSink.h"

namespace platform {

// Shows messages in a real message box captioned "Muralto", with an OK button.
class QtMessageSink : public MessageSink {
public:
    void show(Kind kind, const std::string& text) override;
};

} // namespace platform
