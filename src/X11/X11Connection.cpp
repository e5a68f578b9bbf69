/*
 * Owns one xcb connection and tells its user when the socket has something to read. open() yields
 * a null pointer for an empty display name or a failed connection. The readable callback runs from
 * the Qt event loop, and drain() passes waiting events to a handler.
 */
#include "X11/X11Connection.h"

#include <QtCore/QMetaObject>
#include <QtCore/QSocketNotifier>

#include <xcb/xcb.h>

std::unique_ptr<X11Connection> X11Connection::open(const QString &display, std::function<void()> readable)
{
    if (display.isEmpty())
        return nullptr;
    xcb_connection_t *connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    // xcb_connect() returns an object even when it fails, and that object must still be released
    // with xcb_disconnect().
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    return std::unique_ptr<X11Connection>(new X11Connection(connection, std::move(readable)));
}

X11Connection::X11Connection(xcb_connection_t *connection, std::function<void()> readable)
    : m_connection(connection),
      m_readable(std::move(readable))
{
    if (!m_readable)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { m_readable(); });
}

X11Connection::~X11Connection()
{
    // The notifier goes first: its socket closes with the connection.
    m_notifier.reset();
    xcb_disconnect(m_connection);
}

bool X11Connection::isConnected() const { return !xcb_connection_has_error(m_connection); }

void X11Connection::drain(const Handler &handle)
{
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
        handle(*event);
        // The event is freed right after the handler returns, so a handler must copy what it wants
        // to keep.
        std::free(event);
    }
    // A lost display keeps the socket readable: stop listening so the loop does not spin.
    if (!isConnected() && m_notifier)
        m_notifier->setEnabled(false);
}

void X11Connection::readSoon()
{
    if (!m_notifier)
        return;
    // With the notifier as context, a call still queued when the notifier is destroyed is dropped.
    QMetaObject::invokeMethod(
        m_notifier.get(), [this] { m_readable(); }, Qt::QueuedConnection);
}
