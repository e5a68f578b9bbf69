#include "Ui/Notch/PointerPresence.h"

#include "Ui/Wayland/WaylandSeat.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>

PointerPresence::Source PointerPresence::platformSource()
{
    return QGuiApplication::platformName().startsWith(QLatin1StringView("wayland")) ? Source::windowEvents
                                                                                    : Source::askedPosition;
}

PointerPresence::PointerPresence(Source source, QObject *parent) : QObject(parent), m_source(source)
{
    if (!followsWindowEvents())
        return;
    WaylandSeat::watchPointer(this, [this](const WaylandSeat::PointerEvent &event) {
        // Global as Qt places the window now, like the positions of Qt's own events.
        const QPoint global = event.window ? event.window->mapToGlobal(event.position).toPoint() : QPoint();
        switch (event.kind) {
        case WaylandSeat::PointerEvent::Kind::entered:
            entered(event.window, global);
            break;
        case WaylandSeat::PointerEvent::Kind::moved:
            moved(event.window, global);
            break;
        case WaylandSeat::PointerEvent::Kind::left:
            left(event.window);
            break;
        }
    });
}

PointerPresence::~PointerPresence() { WaylandSeat::unwatchPointer(this); }

void PointerPresence::entered(QWindow *window, const QPoint &global)
{
    follow(window);
    m_global = global;
    announce();
}

void PointerPresence::moved(QWindow *window, const QPoint &global)
{
    // A move reaches the window the pointer is over; one that came without an enter counts as
    // one.
    follow(window);
    m_global = global;
    announce();
}

void PointerPresence::left(QWindow *window)
{
    if (window != m_window)
        return;
    follow(nullptr);
    announce();
}

void PointerPresence::follow(QWindow *window)
{
    if (window == m_window)
        return;
    disconnect(m_hidden);
    m_window = window;
    // The compositor tells of no leave from a surface that is taken down under the pointer.
    if (window) {
        m_hidden = connect(window, &QWindow::visibleChanged, this, [this, window](bool visible) {
            if (!visible)
                left(window);
        });
    }
}

void PointerPresence::announce()
{
    if (m_announcing)
        return;
    m_announcing = true;
    // Later: the seat's events arrive inside the dispatch of the compositor's events, and a burst
    // of moves asks the panel once.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_announcing = false;
            emit changed();
        },
        Qt::QueuedConnection);
}
