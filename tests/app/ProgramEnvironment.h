#pragma once

// The environment the command-line tests run the real program in: "TEMP" and the settings folder in a
// temporary folder, no display, and the simulator as the service when there is one.
#include "support/PhotoService.h"
#include "support/TempDir.h"

#include <QProcessEnvironment>
#include <QString>

namespace apptest {

inline QProcessEnvironment programEnvironment(const testsupport::TempDir& tmp,
                                              const testsupport::PhotoService* service) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TEMP", QString::fromStdString(tmp.path()));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(tmp.path() + "config"));
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    if (service != nullptr) {
        env.insert("MURALTO_REST_ENDPOINT", QString::fromStdString(service->baseUrl()));
        env.insert("MURALTO_IMAGE_HOST", QString::fromStdString(service->baseUrl()));
    }
    return env;
}

} // namespace apptest
