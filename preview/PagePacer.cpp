#include "preview/PagePacer.h"

namespace preview {

PaceResult runPaced(int count, int limit, const PaceHooks& hooks) {
    for (int i = 0; i < count; ++i) {
        while (hooks.running() >= limit) {
            hooks.wait();
            if (hooks.superseded()) {
                return PaceResult::Superseded;
            }
        }
        // A newer page may also have come and gone during the last wait, leaving room to start.
        if (hooks.superseded()) {
            return PaceResult::Superseded;
        }
        hooks.start(i);
    }
    while (hooks.running() > 0) {
        hooks.wait();
        if (hooks.superseded()) {
            return PaceResult::Superseded;
        }
    }
    return PaceResult::Completed;
}

} // namespace preview
