#pragma once

#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QPoint>
#include <QtCore/QPointer>
#include <QtGui/QWindow>

// Which of this program's windows the pointer is over, and where, as the window system tells it.
// An X server answers for the whole screen at any time, so there the position is asked for
// (QCursor::pos()). A Wayland compositor tells a client of the pointer only while it is over one
// of the client's own surfaces, and any position asked for after a leave is stale or made up:
// there the window and place are the last ones the compositor reported inside a window, and none
// once it reported a leave.
//
// On Wayland it hears the compositor's enter, motion and leave for every surface of the program
// from the seat itself (WaylandSeat), not through Qt: while one of Qt's popups holds the mouse,
// Qt drops every window's enter and leave and hands the moves to the popup, so a leave that ends
// while a menu or popover is open would never be heard. Another input that puts "the pointer"
// over a window (a drag over it) feeds it through entered(), moved() and left() the same way.
class PointerPresence final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PointerPresence)
public:
    enum class Source {
        // The window system answers where the pointer is, wherever it is.
        askedPosition,
        // Only enter, move and leave events on the program's own windows say where it is.
        windowEvents,
    };

    // The source the running platform offers.
    static Source platformSource();

    explicit PointerPresence(Source source, QObject *parent = nullptr);
    ~PointerPresence() override;

    Source source() const { return m_source; }
    bool followsWindowEvents() const { return m_source == Source::windowEvents; }

    // With window events: the window the pointer was last reported over, null once it left (or
    // before any enter); its last reported place in Qt's global coordinates.
    QWindow *window() const { return m_window; }
    QPoint globalPosition() const { return m_global; }

    void entered(QWindow *window, const QPoint &global);
    void moved(QWindow *window, const QPoint &global);
    void left(QWindow *window);

signals:
    // The window or the place changed; once per turn of the event loop however many events came.
    void changed();

private:
    void follow(QWindow *window);
    void announce();

    Source m_source;
    QPointer<QWindow> m_window;
    QPoint m_global;
    QMetaObject::Connection m_hidden;
    bool m_announcing = false;
};
