#include "Ui/Notch/PointerPresence.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QEnterEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QWindow>

PointerPresence::Source PointerPresence::platformSource()
{
    return QGuiApplication::platformName().startsWith(QLatin1StringView("wayland")) ? Source::windowEvents
                                                                                    : Source::askedPosition;
}

PointerPresence::PointerPresence(Source source, QObject *parent) : QObject(parent), m_source(source)
{
    // Qt delivers the compositor's enter and leave to the window itself, before any widget (or an
    // open popup that takes the pointer's events for itself) sees them.
    if (followsWindowEvents())
        QCoreApplication::instance()->installEventFilter(this);
}

PointerPresence::~PointerPresence() = default;

void PointerPresence::entered(QWindow *window, const QPoint &global)
{
    m_window = window;
    m_global = global;
}

void PointerPresence::moved(QWindow *window, const QPoint &global)
{
    // A move reaches the window the pointer is over; one that came without an enter (the enter
    // went to a widget's window Qt made later) counts as one.
    m_window = window;
    m_global = global;
}

void PointerPresence::left(QWindow *window)
{
    if (window == m_window)
        m_window = nullptr;
}

bool PointerPresence::eventFilter(QObject *watched, QEvent *event)
{
    if (!watched->isWindowType())
        return QObject::eventFilter(watched, event);
    auto *window = static_cast<QWindow *>(watched);
    switch (event->type()) {
    case QEvent::Enter:
        entered(window, static_cast<QEnterEvent *>(event)->globalPosition().toPoint());
        break;
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        if (event->spontaneous())
            moved(window, static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
        break;
    case QEvent::Leave:
    // The compositor tells of no leave from a surface that is taken down under the pointer.
    case QEvent::Hide:
        left(window);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
