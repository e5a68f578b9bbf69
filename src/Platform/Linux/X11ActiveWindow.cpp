/*
 * Mirrors what the window manager and the active window say in m_current and emits changed() only
 * when that differs. The constructor subscribes to the root window and reads once; afterwards the
 * socket callback drains the queued events, and a relevant one leads to refresh(), which reads
 * everything anew instead of patching the state from the event. refresh() subscribes to the new
 * window before it reads its properties, so a later change still arrives as an event. Losing the
 * display clears the current window.
 */
#include "Platform/Linux/X11ActiveWindow.h"

#include "X11/X11Connection.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

#include <cstring>
#include <xcb/xcb.h>

namespace {

// Window geometry comes in device pixels; Qt's global coordinates are device-independent.
double devicePixelRatio()
{
    // Without an application or a screen the ratio is 1, which leaves coordinates as they are and
    // keeps the divisions below from dividing by zero.
    const QScreen *screen = qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
    return screen && screen->devicePixelRatio() > 0 ? screen->devicePixelRatio() : 1;
}

} // namespace

X11ActiveWindow::X11ActiveWindow(const QString &display, QObject *parent) : QObject(parent), m_display(display)
{
    m_x = X11Connection::open(m_display, [this] { readEvents(); });
    // Without a connection the object stays inert: m_connection remains null and isConnected()
    // answers false.
    if (!m_x)
        return;
    m_connection = m_x->get();
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    m_activeAtom = atom("_NET_ACTIVE_WINDOW");
    m_pidAtom = atom("_NET_WM_PID");
    m_stateAtom = atom("_NET_WM_STATE");
    m_fullScreenAtom = atom("_NET_WM_STATE_FULLSCREEN");
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // Subscribed before the first read, so that a switch of windows right after that read is
    // announced and not missed.
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
    refresh();
}

X11ActiveWindow::~X11ActiveWindow() = default;

bool X11ActiveWindow::isConnected() const { return m_x && m_x->isConnected(); }

QString X11ActiveWindow::detail() const
{
    if (!isConnected())
        return m_display.isEmpty() ? QStringLiteral("no X display") : QStringLiteral("X display lost");
    if (!m_published)
        return QStringLiteral("the window manager names no active window");
    // m_active without m_current means that a window is in front but gave no usable process id.
    if (!m_current)
        return m_active ? QStringLiteral("the active window names no process") : QStringLiteral("no active window");
    return QStringLiteral("pid %1%2")
        .arg(m_current->pid)
        .arg(m_current->fullScreenBounds ? QStringLiteral(", full-screen") : QString());
}

std::uint32_t X11ActiveWindow::atom(const char *name) const
{
    // The 0 for only_if_exists lets the server create a name that nobody has used yet, so a window
    // manager started later uses the same atom.
    const auto reply = x11Reply(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : std::uint32_t(XCB_ATOM_NONE);
}

std::optional<std::uint32_t> X11ActiveWindow::cardinal(std::uint32_t window, std::uint32_t property,
                                                       std::uint32_t type) const
{
    const auto reply = x11Reply(
        xcb_get_property_reply(m_connection, xcb_get_property(m_connection, 0, window, property, type, 0, 1), nullptr));
    // An absent property comes back with another type and ends here. Format 32 with at least 4
    // bytes ensures that one whole value lies behind the pointer read next.
    if (!reply || reply->type != type || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    return *static_cast<const std::uint32_t *>(xcb_get_property_value(reply.get()));
}

void X11ActiveWindow::follow(std::uint32_t window)
{
    // The window that left the front may be gone already; its errors are read and dropped.
    const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
    if (m_active && m_active != window)
        xcb_change_window_attributes(m_connection, m_active, XCB_CW_EVENT_MASK, &none);
    // Asked again for the same number too: X reuses the numbers of destroyed windows, and the
    // window now in front may be a new one under an old number.
    m_active = window;
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    // 0 stands for no window in front, which leaves nothing to subscribe to.
    if (m_active)
        xcb_change_window_attributes(m_connection, m_active, XCB_CW_EVENT_MASK, &mask);
}

void X11ActiveWindow::refresh()
{
    // A property holding 0 still counts as published: a window manager runs, but nothing is in
    // front.
    const std::optional<std::uint32_t> active = cardinal(m_root, m_activeAtom, XCB_ATOM_WINDOW);
    m_published = active.has_value();
    follow(active.value_or(0));

    std::optional<Workspace::FrontmostWindow> next;
    const std::optional<std::uint32_t> pid = m_active ? cardinal(m_active, m_pidAtom, XCB_ATOM_CARDINAL) : std::nullopt;
    // A window without a process id, or with 0, leaves next empty and so counts as no front
    // window.
    if (pid && *pid > 0) {
        next = Workspace::FrontmostWindow{*pid, std::nullopt};
        // Both asked at once: one wait for the two answers.
        const auto stateCookie = xcb_get_property(m_connection, 0, m_active, m_stateAtom, XCB_ATOM_ATOM, 0, 64);
        const auto geometryCookie = xcb_get_geometry(m_connection, m_active);
        // The geometry's own x and y are relative to the parent, which may be the window manager's
        // frame. Translating the window's corner 0,0 gives its place on the root window instead.
        const auto translateCookie = xcb_translate_coordinates(m_connection, m_active, m_root, 0, 0);
        const auto state = x11Reply(xcb_get_property_reply(m_connection, stateCookie, nullptr));
        const auto geometry = x11Reply(xcb_get_geometry_reply(m_connection, geometryCookie, nullptr));
        const auto origin = x11Reply(xcb_translate_coordinates_reply(m_connection, translateCookie, nullptr));
        bool fullScreen = false;
        if (state && state->type == XCB_ATOM_ATOM && state->format == 32) {
            const auto *atoms = static_cast<const std::uint32_t *>(xcb_get_property_value(state.get()));
            // The length is in bytes and an atom takes 4, so 12 bytes give 3 atoms.
            const int count = xcb_get_property_value_length(state.get()) / 4;
            for (int i = 0; i < count && !fullScreen; ++i)
                fullScreen = atoms[i] == m_fullScreenAtom;
        }
        if (fullScreen && geometry && origin) {
            const double ratio = devicePixelRatio();
            // With a ratio of 2, a window of 3840 by 2160 device pixels at 0,0 gets bounds of 1920
            // by 1080 at 0,0.
            next->fullScreenBounds = QRectF(origin->dst_x / ratio, origin->dst_y / ratio, geometry->width / ratio,
                                            geometry->height / ratio);
        }
    }
    // Events that arrived during the round trips wait in the connection's queue.
    m_x->readSoon();
    if (next != m_current) {
        m_current = next;
        Q_EMIT changed();
    }
}

void X11ActiveWindow::readEvents()
{
    if (!m_x)
        return;
    bool changes = false;
    m_x->drain([&](const xcb_generic_event_t &event) {
        // The top bit marks an event that a client sent through SendEvent; without it both kinds
        // compare alike.
        const int type = event.response_type & ~0x80;
        if (type == XCB_PROPERTY_NOTIFY) {
            const auto &notice = reinterpret_cast<const xcb_property_notify_event_t &>(event);
            // Changes of other properties, such as a window title, are passed over, which saves
            // the round trips of a refresh().
            changes |= (notice.window == m_root && notice.atom == m_activeAtom)
                || (notice.window == m_active && (notice.atom == m_pidAtom || notice.atom == m_stateAtom));
        } else if (type == XCB_CONFIGURE_NOTIFY || type == XCB_DESTROY_NOTIFY || type == XCB_UNMAP_NOTIFY) {
            // Not compared with m_active: the root is subscribed for property changes only, so
            // these concern a followed window, at worst the previous one, and cost one extra read.
            changes = true;
        }
    });
    if (!isConnected()) {
        if (m_current) {
            m_current.reset();
            Q_EMIT changed();
        }
        return;
    }
    // However many events were drained, one refresh() covers them, since it reads the latest
    // state.
    if (changes)
        refresh();
}
