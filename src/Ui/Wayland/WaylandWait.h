#pragma once

struct wl_display;
struct wl_event_queue;

// Round trips to a Wayland compositor that never wait longer than asked: a compositor that hangs
// costs the caller its time-out, not the program. Main thread; the queue is one of the caller's,
// so Qt's own events stay on Qt's queue.
namespace WaylandWait {

// Sends everything pending and waits until the compositor has answered all of it, dispatching
// the queue's events meanwhile. False when the time ran out or the connection failed.
bool roundtrip(wl_display *display, wl_event_queue *queue, int timeoutMs);

// Sends everything pending and dispatches the queue's events until one of them sets `done` or
// the time runs out; whether `done` is set.
bool until(wl_display *display, wl_event_queue *queue, const bool &done, int timeoutMs);

} // namespace WaylandWait
