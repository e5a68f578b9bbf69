#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QProcess>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include <cstdint>
#include <optional>
#include <string>

struct xcb_connection_t;

// A real window manager (Debian's openbox) on a test's own X server: two workspaces, focus by
// click, new windows focused. Ended by its process id when the object goes.
class X11WindowManager final
{
public:
    X11WindowManager();
    ~X11WindowManager();
    X11WindowManager(const X11WindowManager &) = delete;
    X11WindowManager &operator=(const X11WindowManager &) = delete;

    // openbox is missing: tests skip, unless scripts/test asked for every peer.
    static bool available();
    // Runs on the display and manages its windows; otherwise `why` says what failed.
    bool start(const QString &display, QString *why);

private:
    QTemporaryDir m_home;
    QProcess m_process;
};

// A compositing manager as far as the desktop's other clients can tell: it owns the
// _NET_WM_CM_S<screen> selection on a connection of its own, and gives it up by going away (quits or
// crashes). It composites nothing.
class X11CompositorStandIn final
{
public:
    // Takes the selection of the display's first screen; isOwner() tells whether the server says
    // it holds it.
    explicit X11CompositorStandIn(const QString &display);
    ~X11CompositorStandIn();
    X11CompositorStandIn(const X11CompositorStandIn &) = delete;
    X11CompositorStandIn &operator=(const X11CompositorStandIn &) = delete;

    bool isOwner();

private:
    xcb_connection_t *m_connection = nullptr;
    std::uint32_t m_window = 0;
    std::uint32_t m_selection = 0;
};

// What a user and their other programs do on that desktop, through a connection of their own: a
// normal window to type in, the window manager's conventions (active window, stacking, workspaces)
// and the pointer, seen and driven from outside the program under test.
class X11Desktop final
{
public:
    using Window = std::uint32_t;

    explicit X11Desktop(const QString &display);
    ~X11Desktop();
    X11Desktop(const X11Desktop &) = delete;
    X11Desktop &operator=(const X11Desktop &) = delete;

    bool isConnected() const;
    QRect screen() const;
    // The screen's root window, whose children are every top-level window (menus among them).
    Window root() const { return m_root; }

    // A normal top-level window with a title, mapped; it records the keys typed into it.
    Window openWindow(const QString &title, const QRect &geometry);
    void closeWindow(Window window);
    // A plain window the window manager leaves alone, over everything at `geometry` (as a menu
    // or tooltip is), until closed.
    Window openCover(const QRect &geometry);
    // Asks the window manager, as a task bar does: maximise both ways, activate, show a workspace.
    void maximise(Window window);
    // Full-screen on or off, as a player's full-screen button asks.
    void setFullScreen(Window window, bool on);
    // The process the window says it belongs to (_NET_WM_PID), as toolkits set it.
    void setProcess(Window window, std::uint32_t pid);
    void activate(Window window);
    void showDesktop(std::uint32_t desktop);

    // The window manager's view.
    Window activeWindow();
    Window inputFocus();
    // The X input focus is on the window or one of its own: keys typed now go to it. The window
    // manager names the active window before the focus may have moved.
    bool holdsKeyboard(Window window);
    // The window's title (WM_NAME), or that of the nearest ancestor with one.
    QString titleOf(Window window);
    std::uint32_t currentDesktop();
    // Managed windows, bottom to top.
    QList<Window> stacking();
    // The managed window with this title (WM_NAME), none when there is none.
    std::optional<Window> client(const QString &title);
    // The names of the atoms a property lists (_NET_WM_STATE).
    QStringList atomsOf(Window window, const char *property);
    std::optional<std::uint32_t> cardinalOf(Window window, const char *property);
    QList<std::uint32_t> cardinalsOf(Window window, const char *property);
    // Mapped with every ancestor: on the workspace shown now.
    bool isViewable(Window window);
    // In root coordinates.
    QRect geometry(Window window);
    // The part of the window that is seen and clicked: its geometry narrowed to the bounds of
    // its shape and input region, in root coordinates.
    QRect shownGeometry(Window window);
    // The window's depth in bits (32 for a translucent window); 0 when unknown.
    int depth(Window window);
    // Whether any client asks the server for the window's exposure notices now.
    bool watchesExposures(Window window);
    // The window's own child windows that are mapped, bottom to top.
    QList<Window> mappedChildren(Window window);
    // Where a program's windows (by WM_CLASS) are held, mapped, inside another window than the
    // root (a tray's docked icons), in root coordinates.
    QList<QRect> dockedWindows(const QByteArray &wmClass);

    // Keys typed into a window since the last call (only windows opened here record them).
    int takeKeyPresses(Window window);
    // The pointer through XTest, in root coordinates.
    void movePointer(QPoint position);
    void click(QPoint position, int button = 1);
    // Presses or lets go of a button where the pointer is, as a drag starts and ends.
    void setButton(bool pressed, int button = 1);
    // Where the pointer is, in root coordinates.
    QPoint pointer();
    // A monitor over part of the screen, with no output of its own, as `xrandr --setmonitor`
    // adds one: a second one at a place mirrors the first. False where the server refused it.
    bool addMonitor(const char *name, const QRect &geometry);
    // What the screen shows now.
    QImage screenshot();
    // Waits until the server has handled every request sent so far.
    void sync();
    // What the desktop shows now, for a test's failure: the input focus, the active window and
    // the windows bottom to top, each with its title.
    std::string describe();

private:
    std::uint32_t atom(const char *name);
    void sendToRoot(Window window, const char *type, std::uint32_t d0, std::uint32_t d1 = 0, std::uint32_t d2 = 0);
    QByteArray property(Window window, std::uint32_t property, std::uint32_t type);
    void pollEvents();
    Window parentOf(Window window);

    xcb_connection_t *m_connection = nullptr;
    Window m_root = 0;
    QRect m_screen;
    QList<QPair<Window, int>> m_keyPresses;
};
