#include "preview/Resources.h"

#include <QtGlobal>

#include <mutex>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerMuraltoResources() {
    Q_INIT_RESOURCE(muralto);
}

namespace preview {

void initResources() {
    static std::once_flag once;
    std::call_once(once, registerMuraltoResources);
}

} // namespace preview
