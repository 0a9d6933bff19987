#pragma once

#include <string>

namespace platform {

// Where the program's message boxes go. Texts are the program's 8-bit (Windows-1252) text.
class MessageSink {
public:
    // Plain: no icon, just the text and the OK button.
    enum class Kind { Information, Error, Plain };
    virtual ~MessageSink() = default;
    // Shows a message and returns when the user has dismissed it.
    virtual void show(Kind kind, const std::string& text) = 0;
};

} // namespace platform
