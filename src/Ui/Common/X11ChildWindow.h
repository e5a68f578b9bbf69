#pragma once

#include <QtCore/QObject>
#include <QtCore/QPoint>
#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtCore/QSize>

#include <cstdint>

class QWindow;
struct xcb_connection_t;

// A small child window of a top-level X11 window of this application, for pixels sent to the X
// server directly: in the parent's depth and visual, with no background of its own and a graphics
// context to draw with. It takes no input (the pointer sees the parent, with no crossing into the
// child) and goes just before its parent's native window does.
//
// Main thread only; it does nothing where xcb is not built in.
class X11ChildWindow final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(X11ChildWindow)

public:
    // What a server says of a window: whether it answered at all, the window's root, place and
    // size within its parent and depth, and whether its pixels are a QImage's 32-bit words.
    struct Parent
    {
        bool answered = false;
        std::uint32_t root = 0;
        QRect geometry;
        std::uint8_t depth = 0;
        bool takesImageWords = false;
    };

    explicit X11ChildWindow(QObject *parent = nullptr);
    ~X11ChildWindow() override;

    // Asks `connection`'s server about `window` (one round trip).
    static Parent ask(xcb_connection_t *connection, std::uint32_t window);
    // Asks about `window` on `connection` (one of this application's own) after Qt's connection,
    // so that pixels sent on it reach the window Qt shows: answered only where both see it with
    // the same root and depth (Qt may have been told another display). Qt is asked first: its
    // answer comes after what Qt has not sent yet (a resize), which `connection` then sees too.
    // `qtGeometry`, when given, is the window's place and size as Qt's connection saw it.
    static Parent askBesideQt(xcb_connection_t *connection, std::uint32_t window, QRect *qtGeometry = nullptr);

    // Creates the child, unmapped, at `place` with `size` (device pixels) within `window`, as
    // `parent` (asked on the same connection) describes it. False where the parent's pixels are
    // not image words; nothing is created then. Sent with the connection's next flush.
    bool create(xcb_connection_t *connection, QWindow *window, const Parent &parent, QPoint place, QSize size);
    // Frees the child and its graphics context on the server, unless the parent took the child
    // with it already. Nothing waits for the server.
    void destroy();

    bool exists() const { return m_id != 0; }
    // The child exists within `window`'s present native window.
    bool isChildOf(QWindow *window) const;
    // Moves the child, and resizes it where `size` differs; true when anything was sent (with the
    // connection's next flush).
    bool moveTo(QPoint place, QSize size);
    // Shown with the connection's next flush.
    void map();
    // Taken off the screen at once; what lies beneath shows again.
    void unmap();
    bool isMapped() const { return m_mapped; }

    xcb_connection_t *connection() const { return m_connection; }
    // The child window and its graphics context while the child exists; 0 otherwise.
    std::uint32_t id() const { return m_id; }
    std::uint32_t gc() const { return m_gc; }
    std::uint8_t depth() const { return m_depth; }
    QPoint place() const { return m_place; }
    QSize size() const { return m_size; }

signals:
    // The parent's native window is about to go; the child is destroyed right after.
    void parentGoing();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWindow> m_window;
    // The connection the child was made on, kept while it exists.
    xcb_connection_t *m_connection = nullptr;
    std::uint32_t m_parent = 0;
    std::uint32_t m_id = 0;
    std::uint32_t m_gc = 0;
    std::uint8_t m_depth = 0;
    QPoint m_place;
    QSize m_size;
    bool m_mapped = false;
};
