#include "platform/gui/Display.h"

namespace platform {

ReachableDisplay findDisplay() {
    // The desktop of the session is always there; the toolkit picks its own platform.
    ReachableDisplay found;
    found.kind = DisplayKind::System;
    return found;
}

} // namespace platform
