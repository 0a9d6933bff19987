#pragma once

#include <functional>

namespace preview {

// What pacing a page's workers needs from its caller.
struct PaceHooks {
    std::function<int()> running;         // workers running now
    std::function<void(int index)> start; // starts the worker for item index
    std::function<void()> wait;           // lets time pass: processes pending events, then sleeps a moment
    std::function<bool()> superseded;     // true once a newer page has taken over (may turn true in wait)
};

enum class PaceResult { Completed, Superseded };

// Starts the workers for items 0 .. count-1 in order, never more than limit running at once, then waits until
// none runs. Once superseded it starts nothing more and stops waiting: the newer page waits instead.
PaceResult runPaced(int count, int limit, const PaceHooks& hooks);

} // namespace preview
