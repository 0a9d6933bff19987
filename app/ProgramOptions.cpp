/*
 * Builds the core's options; the clock is stored by address, so the caller's clock must outlive
 * them, and the settings are moved in.
 */
#include "app/ProgramOptions.h"

#include "platform/gui/Screen.h"

#include <QCoreApplication>

library::ProgramCore::Options programOptions(const platform::Clock& clock, platform::Settings settings) {
    library::ProgramCore::Options options;
    options.clock = &clock;
    // The configured size is copied into the lambda here, because the next line moves the settings
    // away. The size is worked out anew on each call.
    options.screenSize = [configured = settings.screenSize] { return platform::Screen::primarySize(configured); };
    options.settings = std::move(settings);
    options.processEvents = [] { QCoreApplication::processEvents(); };
    return options;
}
