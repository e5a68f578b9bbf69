#pragma once

#include <QtCore/QString>

#include <cstdlib>
#include <functional>
#include <memory>
#include <xcb/xcb.h>

class QSocketNotifier;

// A reply xcb allocated for the caller, freed with it.
template<class Reply> using X11Reply = std::unique_ptr<Reply, decltype(&std::free)>;
template<class Reply> X11Reply<Reply> x11Reply(Reply *reply) { return X11Reply<Reply>(reply, &std::free); }

// A private connection to an X display, so Qt's own event stream is never touched: a socket
// notifier on the main thread says when events have come, and nothing is read before.
class X11Connection final
{
public:
    using Handler = std::function<void(const xcb_generic_event_t &)>;

    // Null when `display` is empty or cannot be reached. `readable` runs on the main thread once
    // events wait on the socket; it reads them with `drain`. Without `readable` nothing listens to
    // the socket: the owner reads what it waits for itself, and is never woken.
    static std::unique_ptr<X11Connection> open(const QString &display, std::function<void()> readable);
    ~X11Connection();
    X11Connection(const X11Connection &) = delete;
    X11Connection &operator=(const X11Connection &) = delete;

    xcb_connection_t *get() const { return m_connection; }
    // False once the display went away.
    bool isConnected() const;
    // Hands every waiting event to `handle`.
    void drain(const Handler &handle);
    // Events read during a round trip wait in the connection's queue, where the socket notifier
    // does not see them: this runs `readable` from the event loop soon.
    void readSoon();

private:
    X11Connection(xcb_connection_t *connection, std::function<void()> readable);

    xcb_connection_t *m_connection;
    std::function<void()> m_readable;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
