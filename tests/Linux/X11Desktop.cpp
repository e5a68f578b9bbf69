/*
 * Drives an X server over XCB from outside the program under test: it runs openbox there, opens
 * and changes windows, plays pointer input and reads back the resulting state. Calls that change
 * something end with a round trip, so the server has handled them on return; what the window
 * manager does about them comes later and has to be waited for. Its state is read from root
 * properties through cardinalsOf, where window 0 stands for the root. A query that gets no reply
 * yields zero, an empty value or false instead of an error.
 */
#include "X11Desktop.h"

#include "TestSupport/App/AppProcess.h"

#include <QtCore/QFile>
#include <QtCore/QStandardPaths>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/uio.h>
#include <xcb/randr.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>
#include <xcb/xtest.h>

namespace {

// Focus by click with the usual binding, new windows focused, two workspaces shown without a
// popup. The window manager's own defaults (themes, menus) serve the rest.
constexpr char OpenboxConfiguration[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus>
    <focusNew>yes</focusNew>
    <followMouse>no</followMouse>
  </focus>
  <desktops>
    <number>2</number>
    <firstdesk>1</firstdesk>
    <popupTime>0</popupTime>
  </desktops>
  <mouse>
    <context name="Client">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
    </context>
  </mouse>
</openbox_config>
)";

} // namespace

X11WindowManager::X11WindowManager() = default;

X11WindowManager::~X11WindowManager()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(m_process.processId()), SIGTERM);
    // SIGTERM lets openbox leave by itself. If it has not ended after five seconds it is killed,
    // and the second wait collects the process before the QProcess is destroyed.
    if (!m_process.waitForFinished(5000)) {
        ::kill(pid_t(m_process.processId()), SIGKILL);
        m_process.waitForFinished(5000);
    }
}

bool X11WindowManager::available() { return !QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty(); }

// Succeeds only after three stages: the process runs, it has announced itself on the root, and it
// has taken a probe window into its client list. The text in why is written on failure only, and
// the pointer must not be null.
bool X11WindowManager::start(const QString &display, QString *why)
{
    const QString configuration = m_home.filePath(QStringLiteral("rc.xml"));
    QFile file(configuration);
    if (!file.open(QIODevice::WriteOnly) || file.write(OpenboxConfiguration) < 0) {
        *why = QStringLiteral("cannot write the window manager's configuration");
        return false;
    }
    // Closing flushes the buffered text, so openbox finds the whole configuration when it starts.
    file.close();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    // Home, configuration and cache all point into a directory of this object, which keeps the
    // user's own openbox settings from changing the result.
    environment.insert(QStringLiteral("HOME"), m_home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
    // No D-Bus transport has this name, so a connection attempt fails instead of reaching the
    // user's session bus.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    m_process.setProcessEnvironment(environment);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setStandardErrorFile(QProcess::nullDevice());
    m_process.start(QStringLiteral("openbox"), {QStringLiteral("--config-file"), configuration});
    if (!m_process.waitForStarted(10000)) {
        *why = QStringLiteral("openbox did not start: ") + m_process.errorString();
        return false;
    }
    // Managing: it names its check window on the root.
    X11Desktop desktop(display);
    // The process state is part of the condition, so an openbox that has exited does not pass,
    // whatever the root property says.
    if (!AppProcess::waitUntil(
            [&] {
                return m_process.state() == QProcess::Running
                    && desktop.cardinalOf(0, "_NET_SUPPORTING_WM_CHECK").value_or(0) != 0;
            },
            10000)) {
        *why = QStringLiteral("openbox did not take the display");
        return false;
    }
    // Managing windows, not only named on the root.
    const X11Desktop::Window probe = desktop.openWindow(QStringLiteral("probe"), QRect(0, 0, 10, 10));
    // openWindow has already waited for this list, so one look is enough: if the probe is missing
    // here, that wait ran out.
    const bool managing = desktop.cardinalsOf(0, "_NET_CLIENT_LIST").contains(probe);
    // Closed before the result is judged, so the probe is left behind on neither path.
    desktop.closeWindow(probe);
    if (!managing) {
        *why = QStringLiteral("openbox does not manage windows");
        return false;
    }
    return true;
}

// xcb_connect returns an object even when it fails, which is why the error is asked for separately
// and the destructor can disconnect in either case. After a failure m_root and m_screen are not
// set here. Only the first screen of the display is used.
X11Desktop::X11Desktop(const QString &display) : m_connection(xcb_connect(display.toLocal8Bit().constData(), nullptr))
{
    if (xcb_connection_has_error(m_connection))
        return;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    m_root = screen->root;
    m_screen = QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels);
}

X11Desktop::~X11Desktop() { xcb_disconnect(m_connection); }

// Claims the selection by which programs recognise a running compositor on screen 0, without
// compositing anything. The claim lasts as long as this object's own connection, unless another
// client takes it over.
X11CompositorStandIn::X11CompositorStandIn(const QString &display)
{
    const QByteArray name = display.toLocal8Bit();
    m_connection = xcb_connect(name.constData(), nullptr);
    if (xcb_connection_has_error(m_connection))
        return;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    constexpr char selection[] = "_NET_WM_CM_S0";
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, std::uint16_t(std::strlen(selection)), selection), nullptr);
    // Zero means that the server did not answer; isOwner then reports false without asking it.
    m_selection = atom ? atom->atom : 0;
    std::free(atom);
    // A compositor owns the selection through a window of its own that nobody sees.
    m_window = xcb_generate_id(m_connection);
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(m_connection, m_window, m_selection, XCB_CURRENT_TIME);
    // The reply arrives only after the server has handled the claim, so a program that looks for a
    // compositor next will find one.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

// Closing the connection destroys the window, and with its owner gone the server clears the
// selection.
X11CompositorStandIn::~X11CompositorStandIn() { xcb_disconnect(m_connection); }

// Asks the server each time, because another client may have taken the selection since the
// constructor ran.
bool X11CompositorStandIn::isOwner()
{
    if (xcb_connection_has_error(m_connection) || !m_selection)
        return false;
    xcb_get_selection_owner_reply_t *owner = xcb_get_selection_owner_reply(
        m_connection, xcb_get_selection_owner(m_connection, m_selection), nullptr);
    const bool owns = owner && owner->owner == m_window;
    std::free(owner);
    return owns;
}

bool X11Desktop::isConnected() const { return !xcb_connection_has_error(m_connection); }

QRect X11Desktop::screen() const { return m_screen; }

// The atom is created if the server does not know the name yet, so 0 stands for a failed request
// and not for an unknown name.
std::uint32_t X11Desktop::atom(const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const std::uint32_t found = reply ? reply->atom : 0;
    std::free(reply);
    return found;
}

// Returns once the window manager lists the window, or when the wait runs out. The id is returned
// in both cases, so on a display without a window manager the call works but takes the whole wait.
X11Desktop::Window X11Desktop::openWindow(const QString &title, const QRect &geometry)
{
    const Window window = xcb_generate_id(m_connection);
    // XCB reads the values in the order of the mask bits: background pixel first, then event mask.
    // Without the key press bit takeKeyPresses would have nothing to count.
    const std::uint32_t values[] = {0xFFF0D0, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_FOCUS_CHANGE};
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_root, std::int16_t(geometry.x()),
                      std::int16_t(geometry.y()), std::uint16_t(geometry.width()), std::uint16_t(geometry.height()), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK,
                      values);
    const QByteArray name = title.toUtf8();
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        std::uint32_t(name.size()), name.constData());
    // An ordinary application window that takes the keyboard when the window manager gives it.
    const std::uint32_t hints[9] = {1, 1, 0, 0, 0, 0, 0, 0, 0};
    // In WM_HINTS the first word says which fields are valid and the second is the input field.
    // Both are 1 here; the zeros after them are not marked as valid.
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9,
                        hints);
    xcb_map_window(m_connection, window);
    sync();
    // Only windows entered here have their key presses counted; pollEvents passes over the others.
    m_keyPresses.append({window, 0});
    // The window manager takes requests about a window only once it manages it. openbox can
    // leave a request that came while it was starting unread until its next event; a change of a
    // root property it watches is such an event.
    const std::uint32_t nudge = atom("_TESSARYN_TEST_NUDGE");
    std::uint32_t count = 0;
    // A window that is listed at the first look causes no nudge. Otherwise each miss writes the
    // property once, so after three misses it holds 3.
    AppProcess::waitUntil([&] {
        if (cardinalsOf(0, "_NET_CLIENT_LIST").contains(window))
            return true;
        ++count;
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_root, nudge, XCB_ATOM_CARDINAL, 32, 1, &count);
        sync();
        return false;
    });
    return window;
}

// Override-redirect keeps the window out of the window manager's hands: it appears exactly at the
// given place, without a frame, and does not enter the client list. That is why there is no wait
// as in openWindow. Its key presses are not counted either.
X11Desktop::Window X11Desktop::openCover(const QRect &geometry)
{
    const Window window = xcb_generate_id(m_connection);
    const std::uint32_t values[] = {0xFF00FF, 1};
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_root, std::int16_t(geometry.x()),
                      std::int16_t(geometry.y()), std::uint16_t(geometry.width()), std::uint16_t(geometry.height()), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                      values);
    xcb_map_window(m_connection, window);
    sync();
    return window;
}

// On return the server has destroyed the window, but the window manager may still list it until it
// has handled the news.
void X11Desktop::closeWindow(Window window)
{
    xcb_destroy_window(m_connection, window);
    sync();
}

// Sends a request in the form window managers expect: a client message about the window, addressed
// to the root. The sync shows only that the server has passed it on, so a caller has to wait for
// the effect itself.
void X11Desktop::sendToRoot(Window window, const char *type, std::uint32_t d0, std::uint32_t d1, std::uint32_t d2)
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom(type);
    message.data.data32[0] = d0;
    message.data.data32[1] = d1;
    message.data.data32[2] = d2;
    // In _NET_WM_STATE this word is the source of the request, and 2 stands for a pager.
    // _NET_ACTIVE_WINDOW carries its source in the first word instead.
    message.data.data32[3] = 2;
    // The window manager is the client that selects substructure redirection on the root, so this
    // mask is what brings the message to it.
    xcb_send_event(m_connection, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    sync();
}

void X11Desktop::maximise(Window window)
{
    // _NET_WM_STATE_ADD of both halves, from a pager (source 2).
    sendToRoot(window, "_NET_WM_STATE", 1, atom("_NET_WM_STATE_MAXIMIZED_VERT"), atom("_NET_WM_STATE_MAXIMIZED_HORZ"));
}

void X11Desktop::setFullScreen(Window window, bool on)
{
    // _NET_WM_STATE_ADD or _REMOVE, from an application (source 1).
    sendToRoot(window, "_NET_WM_STATE", on ? 1 : 0, atom("_NET_WM_STATE_FULLSCREEN"), 0);
}

// The number is only written as a property of the window. No process needs to have it, so a test
// can choose any value.
void X11Desktop::setProcess(Window window, std::uint32_t pid)
{
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1,
                        &pid);
    sync();
}

// The 2 names a pager as the source. Window managers may refuse the focus to an application that
// asks for itself, while a pager speaks for the user.
void X11Desktop::activate(Window window) { sendToRoot(window, "_NET_ACTIVE_WINDOW", 2, XCB_CURRENT_TIME); }

// Desktops count from 0, so with the two configured above the usable values are 0 and 1.
void X11Desktop::showDesktop(std::uint32_t desktop)
{
    sendToRoot(m_root, "_NET_CURRENT_DESKTOP", desktop, XCB_CURRENT_TIME);
}

// Returns the raw bytes of a property of 32-bit items, copied out before the reply is freed. The
// result is empty when the property is missing, has another type or format, or the request fails.
// The length limit counts 32-bit units, so at most 4096 values are read.
QByteArray X11Desktop::property(Window window, std::uint32_t property, std::uint32_t type)
{
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window ? window : m_root, property, type, 0, 4096), nullptr);
    QByteArray value;
    if (reply && reply->type == type && reply->format == 32)
        value = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)),
                           xcb_get_property_value_length(reply));
    std::free(reply);
    return value;
}

QList<std::uint32_t> X11Desktop::cardinalsOf(Window window, const char *name)
{
    // The window manager's lists are windows, its numbers cardinals: both 32-bit values.
    const std::uint32_t property = atom(name);
    // The local constant hides the method of the same name, hence the explicit this. Reading with
    // the wrong type yields nothing, which is what lets the second attempt with the window type
    // follow.
    QByteArray value = this->property(window, property, XCB_ATOM_CARDINAL);
    if (value.isEmpty())
        value = this->property(window, property, XCB_ATOM_WINDOW);
    QList<std::uint32_t> values;
    // Each step takes four bytes, so a value of 12 bytes gives three entries. memcpy is used
    // because the byte array promises no alignment for integers.
    for (qsizetype at = 0; at + 4 <= value.size(); at += 4) {
        std::uint32_t one = 0;
        std::memcpy(&one, value.constData() + at, 4);
        values.append(one);
    }
    return values;
}

// Tells a missing property, which is nullopt, from one that is set to 0. Callers that use
// value_or(0) give up that difference.
std::optional<std::uint32_t> X11Desktop::cardinalOf(Window window, const char *name)
{
    const QList<std::uint32_t> values = cardinalsOf(window, name);
    return values.isEmpty() ? std::nullopt : std::optional(values.first());
}

// Resolves each atom with a round trip of its own. Atoms whose name cannot be fetched are left
// out, so the list can be shorter than the property.
QStringList X11Desktop::atomsOf(Window window, const char *name)
{
    const QByteArray value = property(window, atom(name), XCB_ATOM_ATOM);
    QStringList names;
    for (qsizetype at = 0; at + 4 <= value.size(); at += 4) {
        xcb_atom_t one = 0;
        std::memcpy(&one, value.constData() + at, 4);
        xcb_get_atom_name_reply_t *reply = xcb_get_atom_name_reply(m_connection, xcb_get_atom_name(m_connection, one),
                                                                   nullptr);
        if (reply)
            names.append(QString::fromLatin1(xcb_get_atom_name_name(reply), xcb_get_atom_name_name_length(reply)));
        std::free(reply);
    }
    return names;
}

// 0 stands both for a window manager that names no active window and for a missing property.
X11Desktop::Window X11Desktop::activeWindow() { return cardinalOf(0, "_NET_ACTIVE_WINDOW").value_or(0); }

// The focus is returned as the server gives it. It can lie on a child deep inside an application's
// window, which is why holdsKeyboard climbs from it.
X11Desktop::Window X11Desktop::inputFocus()
{
    xcb_get_input_focus_reply_t *reply = xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection),
                                                                   nullptr);
    const Window focus = reply ? reply->focus : 0;
    std::free(reply);
    return focus;
}

// The root has no parent and gives 0, as does a window that is gone, so the loops that climb with
// this come to an end.
X11Desktop::Window X11Desktop::parentOf(Window window)
{
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr);
    const Window parent = tree ? tree->parent : 0;
    std::free(tree);
    return parent;
}

// True if the window has the focus itself or is an ancestor of the one that has it. Comparing with
// the focus alone would miss programs that give it to an inner window.
bool X11Desktop::holdsKeyboard(Window window)
{
    // PointerRoot (1) and None (0) are no window; the walk up ends at the root.
    for (Window at = inputFocus(); at > 1 && at != m_root; at = parentOf(at)) {
        if (at == window)
            return true;
    }
    return false;
}

// Returns the first title that is not empty on the way up, so an untitled child is named after the
// window that contains it. At most 64 units of four bytes, 256 bytes, of a title are read.
QString X11Desktop::titleOf(Window window)
{
    for (Window at = window; at > 1 && at != m_root; at = parentOf(at)) {
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, at, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
            nullptr);
        const QString title = reply ? QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(reply)),
                                                        xcb_get_property_value_length(reply))
                                    : QString();
        std::free(reply);
        if (!title.isEmpty())
            return title;
    }
    return {};
}

// Puts focus, active window and stacking order into one line of text. A window appears as its
// hexadecimal id and, if one is found, its title: id 2097162 titled Player becomes 0x20000a
// "Player".
std::string X11Desktop::describe()
{
    const auto named = [&](Window window) {
        QString text = QStringLiteral("0x") + QString::number(window, 16);
        const QString title = titleOf(window);
        if (!title.isEmpty())
            text += QStringLiteral(" \"%1\"").arg(title);
        return text;
    };
    QString text = QStringLiteral("input focus ") + named(inputFocus()) + QStringLiteral(", active window ")
        + named(activeWindow());
    // Without a window manager, the mapped top-level windows in the server's own order.
    QList<Window> order = stacking();
    // An empty list is taken to mean that there is no window manager. One that manages no windows
    // at the moment leads to the same branch.
    const bool managed = !order.isEmpty();
    if (!managed)
        order = mappedChildren(m_root);
    text += managed ? QStringLiteral("; managed windows bottom to top:")
                    : QStringLiteral("; mapped windows bottom to top:");
    for (const Window window : std::as_const(order))
        text += u' ' + named(window) + (isViewable(window) ? QString() : QStringLiteral(" (not shown)"));
    return text.toStdString();
}

std::uint32_t X11Desktop::currentDesktop() { return cardinalOf(0, "_NET_CURRENT_DESKTOP").value_or(0); }

QList<X11Desktop::Window> X11Desktop::stacking() { return cardinalsOf(0, "_NET_CLIENT_LIST_STACKING"); }

// The title has to match exactly, and the first match in the client list wins. Reading stops at
// 256 units, or 1024 bytes, so a longer title cannot match.
std::optional<X11Desktop::Window> X11Desktop::client(const QString &title)
{
    for (const Window window : cardinalsOf(0, "_NET_CLIENT_LIST")) {
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
        const QString name = reply ? QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(reply)),
                                                       xcb_get_property_value_length(reply))
                                   : QString();
        std::free(reply);
        if (name == title)
            return window;
    }
    return std::nullopt;
}

// Viewable means that the window and all its ancestors are mapped, so a mapped window in an
// unmapped frame does not count. Being covered by other windows makes no difference.
bool X11Desktop::isViewable(Window window)
{
    xcb_get_window_attributes_reply_t *reply = xcb_get_window_attributes_reply(
        m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
    const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return viewable;
}

// The server gives a window's position relative to its parent, which may be a frame. The window's
// own origin is therefore translated to the root: at (1, 20) inside a frame at (100, 100), without
// borders, it gives (101, 120). If either query fails the rectangle is empty.
QRect X11Desktop::geometry(Window window)
{
    xcb_get_geometry_reply_t *size = xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window),
                                                            nullptr);
    xcb_translate_coordinates_reply_t *place = xcb_translate_coordinates_reply(
        m_connection, xcb_translate_coordinates(m_connection, window, m_root, 0, 0), nullptr);
    const QRect rect = size && place ? QRect(place->dst_x, place->dst_y, size->width, size->height) : QRect();
    std::free(size);
    std::free(place);
    return rect;
}

// Cuts the window's rectangle down to the bounds of its bounding shape and then of its input
// shape. For a window of 200x100 at (50, 50) with no bounding shape and one input rectangle of
// 80x40 at (10, 10), the result is 80x40 at (60, 60). Only the outer bounds of each shape count,
// so holes in it do not show.
QRect X11Desktop::shownGeometry(Window window)
{
    QRect shown = geometry(window);
    if (shown.isEmpty())
        return shown;
    for (const xcb_shape_kind_t kind : {XCB_SHAPE_SK_BOUNDING, XCB_SHAPE_SK_INPUT}) {
        xcb_shape_get_rectangles_reply_t *reply = xcb_shape_get_rectangles_reply(
            m_connection, xcb_shape_get_rectangles(m_connection, window, kind), nullptr);
        QRect bounds;
        if (reply) {
            const xcb_rectangle_t *rects = xcb_shape_get_rectangles_rectangles(reply);
            for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply); ++i)
                bounds |= QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
        }
        std::free(reply);
        // A reply without rectangles leaves the bounds null and so empties the result, as for a
        // window that lets all input through. Without a reply the rectangle stays as it was.
        if (reply)
            shown &= bounds.translated(shown.topLeft());
    }
    return shown;
}

// 0 is also the result when the window no longer exists.
int X11Desktop::depth(Window window)
{
    xcb_get_geometry_reply_t *size = xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window),
                                                            nullptr);
    const int bits = size ? size->depth : 0;
    std::free(size);
    return bits;
}

bool X11Desktop::watchesExposures(Window window)
{
    xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(
        m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
    // all_event_masks joins the selections of all clients, so what another program selected can be
    // seen from this connection.
    const bool watched = attributes && (attributes->all_event_masks & XCB_EVENT_MASK_EXPOSURE);
    std::free(attributes);
    return watched;
}

// Keeps the server's order, bottom to top, which describe relies on. Children that are mapped
// inside an unmapped parent are included, unlike in isViewable.
QList<X11Desktop::Window> X11Desktop::mappedChildren(Window window)
{
    QList<Window> mapped;
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr);
    if (!tree)
        return mapped;
    const xcb_window_t *children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(
            m_connection, xcb_get_window_attributes(m_connection, children[i]), nullptr);
        if (attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED)
            mapped.append(children[i]);
        std::free(attributes);
    }
    std::free(tree);
    return mapped;
}

QList<QRect> X11Desktop::dockedWindows(const QByteArray &wmClass)
{
    QList<QRect> found;
    // Breadth first from the root's children, which are never docked themselves.
    QList<Window> level{m_root};
    // The first round only gathers the root's children. Later rounds also test what they gather,
    // so the windows examined lie two to eight levels below the root.
    for (int depth = 0; depth < 8 && !level.isEmpty(); ++depth) {
        QList<Window> next;
        for (const Window parent : level) {
            xcb_query_tree_reply_t *tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, parent),
                                                                nullptr);
            // A window can be destroyed between being listed and being asked about; its branch is
            // then skipped and the search goes on.
            if (!tree)
                continue;
            const xcb_window_t *children = xcb_query_tree_children(tree);
            for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
                next.append(children[i]);
            std::free(tree);
        }
        if (depth > 0) {
            for (const Window window : next) {
                xcb_get_property_reply_t *reply = xcb_get_property_reply(
                    m_connection, xcb_get_property(m_connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256),
                    nullptr);
                const QByteArray names = reply && reply->format == 8
                    ? QByteArray(static_cast<const char *>(xcb_get_property_value(reply)),
                                 xcb_get_property_value_length(reply))
                    : QByteArray();
                std::free(reply);
                // WM_CLASS holds the instance and the class name, each ended by a zero byte, and
                // either may match. wmClass must not be empty: splitting a missing property yields
                // one empty name, which would match.
                if (names.split('\0').contains(wmClass) && isViewable(window))
                    found.append(geometry(window));
            }
        }
        level = next;
    }
    return found;
}

// Takes what has arrived without waiting for more, and frees each event. Events other than key
// presses are dropped.
void X11Desktop::pollEvents()
{
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
        // The high bit marks events that a client sent with SendEvent; with it masked out they
        // count like real ones.
        if ((event->response_type & ~0x80) == XCB_KEY_PRESS) {
            const Window window = reinterpret_cast<xcb_key_press_event_t *>(event)->event;
            for (auto &entry : m_keyPresses) {
                if (entry.first == window)
                    ++entry.second;
            }
        }
        std::free(event);
    }
}

// Returns the presses since the last call and sets the count back: after three presses the first
// call gives 3 and the next 0. The sync comes first because presses the server delivered before
// its reply are then ready to be polled. A window that openWindow did not create gives 0.
int X11Desktop::takeKeyPresses(Window window)
{
    sync();
    pollEvents();
    for (auto &entry : m_keyPresses) {
        if (entry.first == window)
            return std::exchange(entry.second, 0);
    }
    return 0;
}

// XTEST input passes through the server like that of a real device. The zero detail makes the
// position absolute, measured from the root's corner.
void X11Desktop::movePointer(QPoint position)
{
    xcb_test_fake_input(m_connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, std::int16_t(position.x()),
                        std::int16_t(position.y()), 0);
    sync();
}

// A button event carries no position and acts where the pointer is, so the move has to come first.
void X11Desktop::click(QPoint position, int button)
{
    movePointer(position);
    setButton(true, button);
    setButton(false, button);
}

// Press and release are separate, so a drag can be made by moving the pointer while the button is
// held.
void X11Desktop::setButton(bool pressed, int button)
{
    xcb_test_fake_input(m_connection, pressed ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, std::uint8_t(button),
                        XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    sync();
}

// A result of (-1, -1) means that the server did not answer.
QPoint X11Desktop::pointer()
{
    xcb_query_pointer_reply_t *reply = xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root),
                                                               nullptr);
    const QPoint at = reply ? QPoint(reply->root_x, reply->root_y) : QPoint(-1, -1);
    std::free(reply);
    return at;
}

// Returns whether the server accepted the monitor, which is known only after waiting for its
// verdict.
bool X11Desktop::addMonitor(const char *name, const QRect &geometry)
{
    xcb_randr_monitor_info_t monitor{};
    monitor.name = atom(name);
    monitor.x = std::int16_t(geometry.x());
    monitor.y = std::int16_t(geometry.y());
    monitor.width = std::uint16_t(geometry.width());
    monitor.height = std::uint16_t(geometry.height());
    // About 96 pixels an inch.
    monitor.width_in_millimeters = std::uint32_t(geometry.width() * 254 / 960);
    // 254 / 960 is 25.4 mm over 96 pixels in whole numbers, and fractions are dropped: 1920x1080
    // pixels give 508x285 mm.
    monitor.height_in_millimeters = std::uint32_t(geometry.height() * 254 / 960);
    // Sent as it goes on the wire (the header, the root, the monitor without outputs): the
    // generated xcb_randr_set_monitor miscounts its length.
    std::uint8_t request[8 + sizeof monitor] = {};
    // The first four bytes stay zero because xcb_send_request fills in the opcodes and the length.
    // The root follows at byte 4 and the monitor at byte 8.
    std::memcpy(request + 4, &m_root, 4);
    std::memcpy(request + 8, &monitor, sizeof monitor);
    // xcb_send_request uses the two entries in front of the one it is given for itself, so the
    // request has to sit in the third.
    iovec parts[3]{};
    parts[2].iov_base = request;
    parts[2].iov_len = sizeof request;
    xcb_protocol_request_t protocol{1, &xcb_randr_id, XCB_RANDR_SET_MONITOR, 1};
    // A checked request keeps its error for xcb_request_check. Unchecked, it would arrive among
    // the events, where pollEvents discards it.
    const xcb_void_cookie_t cookie{xcb_send_request(m_connection, XCB_REQUEST_CHECKED, parts + 2, &protocol)};
    xcb_generic_error_t *error = xcb_request_check(m_connection, cookie);
    std::free(error);
    return error == nullptr;
}

// Gives a null image when the server does not answer or sends fewer bytes than the screen needs.
QImage X11Desktop::screenshot()
{
    xcb_get_image_reply_t *reply = xcb_get_image_reply(m_connection,
                                                       xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, 0,
                                                                     0, std::uint16_t(m_screen.width()),
                                                                     std::uint16_t(m_screen.height()), ~0u),
                                                       nullptr);
    QImage image;
    // A 24-bit screen sends 32 bits per pixel, blue first.
    if (reply && xcb_get_image_data_length(reply) >= m_screen.width() * m_screen.height() * 4) {
        // The QImage built on the reply only borrows its memory; copy gives the result pixels of
        // its own before the reply is freed.
        image = QImage(xcb_get_image_data(reply), m_screen.width(), m_screen.height(), m_screen.width() * 4,
                       QImage::Format_RGB32)
                    .copy();
    }
    std::free(reply);
    return image;
}

// The server handles the requests of a connection in order, so any reply proves that those before
// it are done. The focus is asked for only because it is a cheap request with a reply, and the
// answer is thrown away. What other clients do in response is not covered.
void X11Desktop::sync()
{
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}
