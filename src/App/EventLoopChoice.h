#pragma once

// The main thread runs Qt's own event loop rather than GLib's. Nothing on the main thread waits
// on GLib's default context (the calendar store runs GLib loops of its own, on its own threads),
// and each wake-up of GLib's loop asks every source it holds before and after polling: at rest,
// with a countdown ticking once a second, that was about a fifth of a millisecond a second and a
// quarter of a wake-up more. Qt picks its loop as the application object is made, from the
// environment; the setting is taken back afterwards, so programs started from here do not
// inherit it.
namespace EventLoopChoice {

// Whether this launch set the choice (a user's own setting stands as it is).
bool applyBeforeApplication();
void applicationStarted(bool applied);

} // namespace EventLoopChoice
