#pragma once

#include <QtCore/QtGlobal>

#include <functional>

// What the media readers that run on worker threads share: one monotonic clock reading, one way
// back to the main thread and one size of read from a child program's pipe.
namespace MediaThreads {

inline constexpr qsizetype ReadBufferSize = 65'536;

// Seconds since boot, from the one clock every reader times its deadlines with.
double uptimeNow();

// Runs fn on the main thread, after what is already queued there.
void onMainThread(std::function<void()> fn);

} // namespace MediaThreads
