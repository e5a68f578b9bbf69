#pragma once

#include "Platform/Workspace.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <optional>

class X11Connection;
struct xcb_connection_t;

// The window in front of an X11 session as its window manager announces it: _NET_ACTIVE_WINDOW
// on the root window names it, its _NET_WM_PID the process and _NET_WM_STATE_FULLSCREEN whether
// it fills its display. It listens for the property and structure changes of the root and of the
// active window on an X connection of its own, watched by a socket notifier on the main thread:
// nothing is read until the window manager announces a change.
class X11ActiveWindow final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(X11ActiveWindow)
public:
    // `display` is the X display name (the session's DISPLAY); empty for none.
    explicit X11ActiveWindow(const QString &display, QObject *parent = nullptr);
    ~X11ActiveWindow() override;

    const std::optional<Workspace::FrontmostWindow> &current() const { return m_current; }
    bool isConnected() const;
    // The window manager publishes the active window (an EWMH window manager runs).
    bool isPublished() const { return m_published; }
    // Why there is no answer, or what the answer is, for the host's status.
    QString detail() const;

Q_SIGNALS:
    void changed();

private:
    std::uint32_t atom(const char *name) const;
    void readEvents();
    // Reads the active window and what it says of itself, and follows it.
    void refresh();
    void follow(std::uint32_t window);
    std::optional<std::uint32_t> cardinal(std::uint32_t window, std::uint32_t property, std::uint32_t type) const;

    QString m_display;
    std::unique_ptr<X11Connection> m_x;
    // m_x's, for the many requests below.
    xcb_connection_t *m_connection = nullptr;
    std::uint32_t m_root = 0;
    std::uint32_t m_active = 0;
    std::uint32_t m_activeAtom = 0;
    std::uint32_t m_pidAtom = 0;
    std::uint32_t m_stateAtom = 0;
    std::uint32_t m_fullScreenAtom = 0;
    bool m_published = false;
    std::optional<Workspace::FrontmostWindow> m_current;
};
