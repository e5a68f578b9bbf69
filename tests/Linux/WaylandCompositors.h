#pragma once

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include <memory>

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
    // Every output as grim captures it.
    QImage screenshot();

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
