#pragma once

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QPoint>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include <memory>

class X11Desktop;
class X11TestServer;

// Real Wayland compositors for the panel's tests, each on a runtime folder of its own, with
// XWayland, started by the test and ended by its process id when the object goes.

// sway on its headless backend with the pixman renderer (no GPU, no input devices). sway
// refuses to run as root: then it runs as nobody, and the test reaches it through absolute
// socket paths (root may connect to any socket).
class HeadlessSway final
{
public:
    HeadlessSway();
    ~HeadlessSway();
    HeadlessSway(const HeadlessSway &) = delete;
    HeadlessSway &operator=(const HeadlessSway &) = delete;

    // sway, swaymsg, grim and Xwayland are installed; otherwise `why` says what is missing.
    static bool available(QString *why);
    bool start(QString *why);

    // The absolute path of its Wayland socket, and its XWayland display (":<n>").
    const QString &waylandDisplay() const { return m_wayland; }
    const QString &x11Display() const { return m_x11; }
    // For a client: this compositor's sockets and a runtime folder of the test's own, no
    // platform chosen for Qt.
    QProcessEnvironment clientEnvironment() const;

    // swaymsg: the tree of containers, the outputs, a command's success.
    QJsonObject tree();
    QJsonArray outputs();
    bool command(const QString &command);
    // Every output as grim captures it, or the one named.
    QImage screenshot(const QString &output = QString());

private:
    QByteArray message(const QStringList &arguments, bool *ok);

    QTemporaryDir m_runtime;
    QTemporaryDir m_clientRuntime;
    QProcess m_process;
    QString m_wayland;
    QString m_x11;
    QString m_ipc;
};

// GNOME's compositor, headless with one virtual monitor, on a private session bus of its own.
// It offers no layer shell; its XWayland honours the X11 dock window type.
class HeadlessMutter final
{
public:
    HeadlessMutter();
    ~HeadlessMutter();
    HeadlessMutter(const HeadlessMutter &) = delete;
    HeadlessMutter &operator=(const HeadlessMutter &) = delete;

    static bool available(QString *why);
    // `busAddress`: the session bus it registers on.
    bool start(const QString &busAddress, QString *why);

    const QString &waylandDisplay() const { return m_wayland; }
    const QString &x11Display() const { return m_x11; }
    QProcessEnvironment clientEnvironment() const;

private:
    bool startOnce(QString *why);

    QTemporaryDir m_runtime;
    QProcess m_process;
    QString m_bus;
    QString m_wayland;
    QString m_x11;
    QString m_authority;
};

// KDE Plasma's compositor (KWin 5.27), nested in an X server of its own (Xvfb): each output is a
// window of that server, so what it draws is read from the server's pixels, and the pointer and
// the keyboard are the server's, driven by xdotool. On a private session bus and a runtime folder
// of its own, without XWayland, a lock screen, global shortcuts or activities. A binary that
// carries a file capability is refused by a container without that capability; a plain copy of it
// then runs.
class NestedKWin final
{
public:
    NestedKWin();
    ~NestedKWin();
    NestedKWin(const NestedKWin &) = delete;
    NestedKWin &operator=(const NestedKWin &) = delete;

    // kwin_wayland, Xvfb and xdotool are installed; otherwise `why` says what is missing.
    static bool available(QString *why);
    // `busAddress`: the session bus it registers on. Its one output is 1440x900.
    bool start(const QString &busAddress, QString *why);

    const QString &waylandDisplay() const { return m_wayland; }
    QSize outputSize() const { return QSize(1440, 900); }
    QProcessEnvironment clientEnvironment() const;

    // What the compositor drew, as its X server holds it.
    QImage screenshot();
    // A user's hands on the X server, in the output's coordinates.
    bool move(const QPoint &at);
    bool click(const QPoint &at);
    // A key by its X name ("Escape", "Return"), and text typed.
    bool key(const QString &name);
    bool type(const QString &text);

private:
    bool xdotool(const QStringList &arguments);

    QTemporaryDir m_runtime;
    QTemporaryDir m_clientRuntime;
    std::unique_ptr<X11TestServer> m_server;
    std::unique_ptr<X11Desktop> m_desktop;
    QProcess m_process;
    QString m_wayland;
};
