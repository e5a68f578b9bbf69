/*
 * Wraps work that starts or ends later in handles whose cancellation runs a given function.
 */
#include "Control/DevelopmentTasks.h"

#include <memory>

namespace DevelopmentTasks {

ScheduledTask later(Scheduler &scheduler, std::function<ScheduledTask()> start)
{
    // start() runs after the handle is returned, so its result lands in a shared cell that the
    // cancel function can still reach.
    auto inner = std::make_shared<ScheduledTask>();
    auto outer = std::make_shared<ScheduledTask>();
    *outer = scheduler.after(Scheduler::Duration::zero(), [inner, start = std::move(start)] { *inner = start(); });
    return cancellable([outer, inner] {
        outer->cancel();
        inner->cancel();
    });
}

ScheduledTask cancellable(std::function<void()> onCancel)
{
    auto state = std::make_shared<ScheduledTask::State>();
    state->cancel = std::move(onCancel);
    return ScheduledTask(std::move(state));
}

} // namespace DevelopmentTasks
