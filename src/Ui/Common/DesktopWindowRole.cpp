#include "Ui/Common/DesktopWindowRole.h"

#include "Ui/Common/QtX11Connection.h"
#include "Ui/Wayland/LayerPopups.h"
#include "Ui/Wayland/LayerSurface.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QWindow>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QWidget>

#if defined(TESSARYN_HAVE_XCB)
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <vector>
#include <xcb/xcb.h>
#endif

namespace {

#if defined(TESSARYN_HAVE_XCB)
// What the panel windows declare (see the header).
constexpr const char *PanelWindowTypes[] = {"_NET_WM_WINDOW_TYPE_DOCK"};
constexpr const char *PanelWindowStates[] = {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY",
                                             "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"};
// Every workspace.
constexpr std::uint32_t AllDesktops = 0xFFFFFFFF;
// _NET_WM_STATE requests, and the source a pager names.
constexpr std::uint32_t StateRemove = 0;
constexpr std::uint32_t StateAdd = 1;
constexpr std::uint32_t SourcePager = 2;

template<std::size_t Count> std::vector<xcb_atom_t> atomsNamed(const char *const (&names)[Count])
{
    std::vector<xcb_atom_t> atoms;
    for (const char *name : names) {
        if (const xcb_atom_t atom = QtX11Connection::atom(name))
            atoms.push_back(atom);
    }
    return atoms;
}

// A request about `window` to the window manager, sent to the root window as the EWMH asks.
void askWindowManager(xcb_connection_t *x, xcb_window_t window, xcb_atom_t type, std::uint32_t d0, std::uint32_t d1,
                      std::uint32_t d2, std::uint32_t d3)
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    message.data.data32[0] = d0;
    message.data.data32[1] = d1;
    message.data.data32[2] = d2;
    message.data.data32[3] = d3;
    xcb_send_event(x, 0, QtX11Connection::rootWindow(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
}

// The window a root property names (_NET_ACTIVE_WINDOW); 0 when it is missing or malformed.
xcb_window_t windowProperty(xcb_connection_t *x, xcb_window_t window, xcb_atom_t property)
{
    if (!property)
        return XCB_NONE;
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        x, xcb_get_property(x, 0, window, property, XCB_ATOM_WINDOW, 0, 1), nullptr);
    xcb_window_t found = XCB_NONE;
    if (reply && reply->type == XCB_ATOM_WINDOW && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        found = *static_cast<const xcb_window_t *>(xcb_get_property_value(reply));
    std::free(reply);
    return found;
}

xcb_window_t inputFocus(xcb_connection_t *x)
{
    xcb_get_input_focus_reply_t *reply = xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr);
    const xcb_window_t focus = reply ? reply->focus : xcb_window_t(XCB_NONE);
    std::free(reply);
    return focus;
}

// The focus names a window of some program: not none, not "follow the pointer", not the root.
bool focusesAWindow(xcb_window_t focus, xcb_window_t root)
{
    return focus != XCB_NONE && focus != XCB_INPUT_FOCUS_POINTER_ROOT && focus != root;
}

// Mapped, with every ancestor mapped: on the workspace shown now. A window that is gone is not.
bool isViewable(xcb_connection_t *x, xcb_window_t window)
{
    xcb_get_window_attributes_reply_t *reply = xcb_get_window_attributes_reply(x, xcb_get_window_attributes(x, window),
                                                                               nullptr);
    const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return viewable;
}
#endif

} // namespace

DesktopWindowRole::DesktopWindowRole(QWidget *window, Keyboard keyboard)
    : QObject(window),
      m_window(window),
      m_keyboard(keyboard)
{
    window->installEventFilter(this);
    watchWindowHandle();
    if (WindowSystem::panelRole() == WindowSystem::PanelRole::layerShell) {
        m_layerSurface = new LayerSurface(window);
        // What opens from the window belongs to its layer surface.
        new LayerPopups(*m_layerSurface, window);
    }
    if (keyboard == Keyboard::forTextFields) {
        if (auto *application = qobject_cast<QApplication *>(QCoreApplication::instance()))
            connect(application, &QApplication::focusChanged, this, &DesktopWindowRole::focusChanged);
    }
}

DesktopWindowRole *DesktopWindowRole::install(QWidget *window, Keyboard keyboard)
{
    if (!window)
        return nullptr;
    if (DesktopWindowRole *existing = of(window))
        return existing;
    return new DesktopWindowRole(window, keyboard);
}

DesktopWindowRole *DesktopWindowRole::of(const QWidget *window)
{
    return window ? window->findChild<DesktopWindowRole *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

Qt::WindowFlags DesktopWindowRole::platformWindowFlags()
{
    return WindowSystem::panelRole() == WindowSystem::PanelRole::layerShell ? Qt::BypassWindowManagerHint
                                                                            : Qt::WindowFlags();
}

WindowSystem::PanelRole DesktopWindowRole::panelRole() const
{
    return m_layerSurface ? WindowSystem::PanelRole::layerShell : WindowSystem::panelRole();
}

void DesktopWindowRole::setStaysAboveFullScreen(bool above)
{
    m_aboveFullScreen = above;
    applyLayer();
}

void DesktopWindowRole::applyLayer()
{
    if (m_layerSurface) {
        m_layerSurface->setLayer(m_aboveFullScreen ? LayerSurface::Layer::overlay : LayerSurface::Layer::top);
        m_layerSurface->setAside(m_blockedByDialog);
        return;
    }
#if defined(TESSARYN_HAVE_XCB)
    xcb_connection_t *x = QtX11Connection::connection();
    const xcb_atom_t property = QtX11Connection::atom("_NET_WM_STATE");
    // An unmapped window is declared afresh when it shows (declareToWindowManager).
    if (!x || !property || !m_window->isVisible())
        return;
    // As a pager asks for it: the window manager owns the state of a mapped window. Window
    // managers keep a dialog no lower than the window it belongs to, so the dialog follows the
    // panel among normal windows, where another window the user turns to comes above both.
    const xcb_atom_t above = QtX11Connection::atom("_NET_WM_STATE_ABOVE");
    const xcb_atom_t below = QtX11Connection::atom("_NET_WM_STATE_BELOW");
    const auto own = xcb_window_t(m_window->winId());
    askWindowManager(x, own, property, m_blockedByDialog ? StateRemove : StateAdd, above, 0, SourcePager);
    askWindowManager(x, own, property, m_blockedByDialog ? StateAdd : StateRemove, below, 0, SourcePager);
    xcb_flush(x);
#endif
}

void DesktopWindowRole::offerKeyboard(bool pointerOverText)
{
    if (m_layerSurface)
        m_layerSurface->setKeyboardOnDemand(m_holdsKeyboard || pointerOverText);
}

bool DesktopWindowRole::isEditableText(const QWidget *widget)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(widget))
        return !line->isReadOnly();
    if (const auto *text = qobject_cast<const QTextEdit *>(widget))
        return !text->isReadOnly();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(widget))
        return !plain->isReadOnly();
    if (const auto *spin = qobject_cast<const QAbstractSpinBox *>(widget))
        return !spin->isReadOnly();
    return false;
}

void DesktopWindowRole::watchWindowHandle()
{
    QWindow *handle = m_window->windowHandle();
    if (handle == m_watchedHandle)
        return;
    if (m_watchedHandle)
        m_watchedHandle->removeEventFilter(this);
    m_watchedHandle = handle;
    if (handle)
        handle->installEventFilter(this);
}

bool DesktopWindowRole::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Show:
            // Sent before the window is mapped.
            watchWindowHandle();
            declareToWindowManager();
            break;
        case QEvent::Hide:
            returnKeyboard();
            break;
        case QEvent::WinIdChange:
            watchWindowHandle();
            break;
        case QEvent::WindowBlocked:
        case QEvent::WindowUnblocked:
            m_blockedByDialog = event->type() == QEvent::WindowBlocked;
            applyLayer();
            break;
        default:
            break;
        }
    } else if (watched == m_watchedHandle && m_keyboard == Keyboard::forTextFields && m_layerSurface
               && (event->type() == QEvent::MouseMove || event->type() == QEvent::Leave)) {
        QWidget *target = event->type() == QEvent::MouseMove
            ? m_window->childAt(static_cast<const QMouseEvent *>(event)->position().toPoint())
            : nullptr;
        offerKeyboard(target && target->isEnabled() && (target->focusPolicy() & Qt::ClickFocus)
                      && isEditableText(target));
    } else if (watched == m_watchedHandle && m_keyboard == Keyboard::forTextFields
               && event->type() == QEvent::MouseButtonPress) {
        const auto *press = static_cast<const QMouseEvent *>(event);
        QWidget *target = press->button() == Qt::LeftButton ? m_window->childAt(press->position().toPoint()) : nullptr;
        if (target && target->isEnabled() && (target->focusPolicy() & Qt::ClickFocus) && isEditableText(target))
            takeKeyboard(press->timestamp());
    }
    return QObject::eventFilter(watched, event);
}

void DesktopWindowRole::declareToWindowManager()
{
#if defined(TESSARYN_HAVE_XCB)
    xcb_connection_t *x = QtX11Connection::connection();
    if (!x)
        return;
    const auto id = xcb_window_t(m_window->winId());

    const std::vector<xcb_atom_t> types = atomsNamed(PanelWindowTypes);
    if (const xcb_atom_t property = QtX11Connection::atom("_NET_WM_WINDOW_TYPE"); property && !types.empty())
        xcb_change_property(x, XCB_PROP_MODE_REPLACE, id, property, XCB_ATOM_ATOM, 32, std::uint32_t(types.size()),
                            types.data());

    // Added to whatever the window states already (Qt keeps its own there and merges likewise).
    if (const xcb_atom_t property = QtX11Connection::atom("_NET_WM_STATE")) {
        std::vector<xcb_atom_t> states;
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            x, xcb_get_property(x, 0, id, property, XCB_ATOM_ATOM, 0, 64), nullptr);
        if (reply && reply->type == XCB_ATOM_ATOM && reply->format == 32) {
            const auto *present = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
            states.assign(present, present + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        std::vector<xcb_atom_t> wanted = atomsNamed(PanelWindowStates);
        // Under a dialog of its own the window steps among normal windows (see applyLayer).
        if (m_blockedByDialog) {
            const xcb_atom_t above = QtX11Connection::atom("_NET_WM_STATE_ABOVE");
            std::erase(wanted, above);
            std::erase(states, above);
            if (const xcb_atom_t below = QtX11Connection::atom("_NET_WM_STATE_BELOW"))
                wanted.push_back(below);
        }
        for (const xcb_atom_t state : wanted) {
            if (std::find(states.cbegin(), states.cend(), state) == states.cend())
                states.push_back(state);
        }
        xcb_change_property(x, XCB_PROP_MODE_REPLACE, id, property, XCB_ATOM_ATOM, 32, std::uint32_t(states.size()),
                            states.data());
    }

    if (const xcb_atom_t property = QtX11Connection::atom("_NET_WM_DESKTOP"))
        xcb_change_property(x, XCB_PROP_MODE_REPLACE, id, property, XCB_ATOM_CARDINAL, 32, 1, &AllDesktops);
    xcb_flush(x);
#endif
}

void DesktopWindowRole::takeKeyboard(unsigned long timestamp)
{
    if (m_layerSurface) {
        // The compositor gives an on-demand layer surface the keyboard on the click itself.
        m_holdsKeyboard = true;
        offerKeyboard(true);
        return;
    }
#if defined(TESSARYN_HAVE_XCB)
    xcb_connection_t *x = QtX11Connection::connection();
    if (!x)
        return;
    const auto own = xcb_window_t(m_window->winId());
    const xcb_window_t root = QtX11Connection::rootWindow();
    const xcb_window_t focus = inputFocus(x);
    // Qt hears of a lost focus only after a short delay, so the window may still count itself
    // the holder after the user moved on: the X server's answer decides.
    if (focus == own) {
        m_holdsKeyboard = true;
        return;
    }
    m_previousWindow = XCB_NONE;
    m_previousWasActive = false;
    if (const xcb_window_t active = windowProperty(x, root, QtX11Connection::atom("_NET_ACTIVE_WINDOW"));
        active != XCB_NONE && active != own) {
        m_previousWindow = active;
        m_previousWasActive = true;
    } else if (focusesAWindow(focus, root)) {
        m_previousWindow = focus;
    }
    // The window refuses focus from the window manager (its hints say so); it takes it itself,
    // at the time of the click. Should it vanish while focused, the keyboard follows the pointer
    // until given back.
    xcb_set_input_focus(x, XCB_INPUT_FOCUS_POINTER_ROOT, own, xcb_timestamp_t(timestamp));
    xcb_flush(x);
    m_holdsKeyboard = true;
#else
    Q_UNUSED(timestamp);
#endif
}

void DesktopWindowRole::focusChanged(QWidget *old, QWidget *now)
{
    if (!m_holdsKeyboard)
        return;
    if (now && now->window() == m_window && isEditableText(now))
        return;
    if (old && old->window() == m_window)
        returnKeyboard();
}

void DesktopWindowRole::returnKeyboard()
{
    if (!m_holdsKeyboard)
        return;
    m_holdsKeyboard = false;
    if (m_layerSurface) {
        // Nothing on offer: the compositor gives the keyboard back to the window that had it.
        offerKeyboard(false);
        return;
    }
#if defined(TESSARYN_HAVE_XCB)
    xcb_connection_t *x = QtX11Connection::connection();
    if (!x)
        return;
    const auto own = xcb_window_t(m_window->winId());
    const xcb_window_t root = QtX11Connection::rootWindow();
    const xcb_window_t focus = inputFocus(x);
    // The user has moved on to another window: the keyboard stays there.
    if (focus != own && focusesAWindow(focus, root))
        return;
    const xcb_window_t previous = m_previousWindow;
    m_previousWindow = XCB_NONE;
    const xcb_atom_t activeWindow = QtX11Connection::atom("_NET_ACTIVE_WINDOW");
    if (previous != XCB_NONE && isViewable(x, previous)) {
        if (m_previousWasActive && activeWindow) {
            // As a pager asks for it (source 2): the window manager activates the window again
            // as the user's own choice.
            askWindowManager(x, previous, activeWindow, SourcePager, XCB_CURRENT_TIME, own, 0);
        } else {
            xcb_set_input_focus(x, XCB_INPUT_FOCUS_POINTER_ROOT, previous, XCB_CURRENT_TIME);
        }
    } else {
        // Nobody to give it to (that window closed or is on another workspace now): the keyboard
        // follows the pointer, and the window manager focuses what it chooses.
        xcb_set_input_focus(x, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_CURRENT_TIME);
    }
    xcb_flush(x);
#endif
}
