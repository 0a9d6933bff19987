#pragma once

#include "library/ProgramCore.h"
#include "platform/Clock.h"
#include "platform/Settings.h"

// The core's options as the program runs it, in the window, on the command line and in the benchmarks:
// the settings (those of the environment and the settings file unless given), the screen's size from the
// screen_size setting, else the primary screen, and Qt's pending events processed during an import. The
// log is left to the caller; the mutex names and the desktop keep the core's defaults.
library::ProgramCore::Options programOptions(const platform::Clock& clock,
                                             platform::Settings settings = platform::Settings::load());
