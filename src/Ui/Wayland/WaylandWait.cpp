#include "Ui/Wayland/WaylandWait.h"

#if defined(TESSARYN_HAVE_WAYLAND)
#include <QtCore/QDeadlineTimer>

#include <cerrno>
#include <poll.h>
#include <wayland-client.h>

namespace {

void syncDone(void *data, wl_callback *callback, uint32_t)
{
    *static_cast<bool *>(data) = true;
    wl_callback_destroy(callback);
}

const wl_callback_listener SyncListener = {syncDone};

// Waits until the display's socket can be read or written, as `events` asks; false on time-out
// or error.
bool waitFor(int fd, short events, const QDeadlineTimer &deadline)
{
    for (;;) {
        pollfd descriptor{fd, events, 0};
        const int ready = ::poll(&descriptor, 1, int(deadline.remainingTime()));
        if (ready > 0)
            return !(descriptor.revents & (POLLERR | POLLNVAL)) || (descriptor.revents & events);
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

// Flushes requests and dispatches the queue's events until `done` is set, the deadline passes or
// the connection fails.
void dispatchUntil(wl_display *display, wl_event_queue *queue, const bool &done, const QDeadlineTimer &deadline)
{
    const int fd = wl_display_get_fd(display);
    bool failed = false;
    while (!done && !failed) {
        if (wl_display_get_error(display))
            break;
        // Requests go out first; a full socket is waited on like the answer.
        while (wl_display_flush(display) < 0) {
            if (errno != EAGAIN || !waitFor(fd, POLLOUT, deadline)) {
                failed = true;
                break;
            }
        }
        if (failed)
            break;
        if (wl_display_prepare_read_queue(display, queue) != 0) {
            // Events are already queued: dispatch them and look again.
            failed = wl_display_dispatch_queue_pending(display, queue) < 0;
            continue;
        }
        if (!waitFor(fd, POLLIN, deadline)) {
            wl_display_cancel_read(display);
            break;
        }
        failed = wl_display_read_events(display) < 0 || wl_display_dispatch_queue_pending(display, queue) < 0;
    }
}

} // namespace

bool WaylandWait::until(wl_display *display, wl_event_queue *queue, const bool &done, int timeoutMs)
{
    if (!display || !queue)
        return done;
    dispatchUntil(display, queue, done, QDeadlineTimer(timeoutMs));
    return done;
}

bool WaylandWait::roundtrip(wl_display *display, wl_event_queue *queue, int timeoutMs)
{
    if (!display || !queue)
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    // The sync request goes on the caller's queue, so its answer is dispatched here.
    auto *wrapper = static_cast<wl_display *>(wl_proxy_create_wrapper(display));
    if (!wrapper)
        return false;
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(wrapper), queue);
    bool done = false;
    wl_callback *callback = wl_display_sync(wrapper);
    wl_proxy_wrapper_destroy(wrapper);
    if (!callback)
        return false;
    wl_callback_add_listener(callback, &SyncListener, &done);
    dispatchUntil(display, queue, done, deadline);
    if (!done) {
        // An answer that comes later finds the callback gone and is dropped.
        wl_callback_destroy(callback);
        return false;
    }
    return true;
}
#else
bool WaylandWait::roundtrip(wl_display *, wl_event_queue *, int) { return false; }
bool WaylandWait::until(wl_display *, wl_event_queue *, const bool &done, int) { return done; }
#endif
