/*
 * Runs real Wayland compositors as child processes for tests: sway and mutter without a screen,
 * and KWin as a window of a private X server. Each start() gives the process a small environment
 * of its own, launches it and polls until its sockets or windows show, leaving the reason in `why`
 * when that fails. What it finds on the way is kept in members that clientEnvironment() and the
 * control calls read, so those are of use once start() has returned true. The destructors end the
 * process before the members it relies on go away.
 */
#include "WaylandCompositors.h"

#include "TestSupport/App/AppProcess.h"
#include "X11Desktop.h"
#include "X11TestDisplay.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>

#include <csignal>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Collects every absent program rather than stopping at the first, so one message names them all,
// as in "grim, Xwayland missing". An empty result means that all were found, which is what the
// available() methods test.
QString missing(const QStringList &programs)
{
    QStringList absent;
    for (const QString &program : programs) {
        if (QStandardPaths::findExecutable(program).isEmpty())
            absent.append(program);
    }
    return absent.isEmpty() ? QString() : absent.join(QStringLiteral(", ")) + QStringLiteral(" missing");
}

// Ends a compositor by its process id: asked first, so that it ends its XWayland, then forced.
void end(QProcess &process)
{
    // Besides sparing a wait, this guards the kill below: processId() is 0 when nothing runs, and
    // a kill of process 0 signals the caller's whole process group, the test included.
    if (process.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(process.processId()), SIGTERM);
    if (!process.waitForFinished(5000)) {
        ::kill(pid_t(process.processId()), SIGKILL);
        // Collects the killed process, so that the QProcess can be started again or destroyed
        // without one still running.
        process.waitForFinished(5000);
    }
}

// Gives an empty string both for a file that is not there yet and for one still empty, so a
// polling caller can read either as not ready.
QString firstLine(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readLine().trimmed());
}

// X servers keep their sockets in /tmp/.X11-unix, which must be the system's (root's, sticky and
// writable by all); an XWayland that runs as another user would otherwise create it as its own.
void prepareX11SocketFolder()
{
    const QByteArray folder("/tmp/.X11-unix");
    // mkdir's mode is cut by the umask, so chmod sets the full 01777 afterwards. A folder that
    // already exists makes mkdir fail and keeps the mode it has.
    if (::mkdir(folder.constData(), 01777) == 0)
        ::chmod(folder.constData(), 01777);
}

bool runsAsRoot() { return ::geteuid() == 0; }

} // namespace

// --- sway

HeadlessSway::HeadlessSway() = default;

// The body runs before any member is destroyed, so sway has been ended by the time its temporary
// folders are removed.
HeadlessSway::~HeadlessSway() { end(m_process); }

bool HeadlessSway::available(QString *why)
{
    // swaymsg carries the commands and queries, grim takes the screenshots, and Xwayland is needed
    // because the configuration forces it on.
    QStringList programs{QStringLiteral("sway"), QStringLiteral("swaymsg"), QStringLiteral("grim"),
                         QStringLiteral("Xwayland")};
    // start() drops to nobody through setpriv when it runs as root, so the program is required in
    // that case alone.
    if (runsAsRoot())
        programs.append(QStringLiteral("setpriv"));
    *why = missing(programs);
    return why->isEmpty();
}

// Works with two folders. m_runtime is sway's own and is handed to nobody when the test runs as
// root; m_clientRuntime stays the test's and holds the configuration, the log, the screenshots and
// the clients' runtime files.
bool HeadlessSway::start(QString *why)
{
    if (!m_runtime.isValid() || !m_clientRuntime.isValid()) {
        *why = QStringLiteral("no temporary folder");
        return false;
    }
    prepareX11SocketFolder();
    const QString config = m_clientRuntime.filePath(QStringLiteral("sway.config"));
    // Lies in sway's folder because a child of sway writes it, and under root that child is nobody
    // and could not write to the test's folder.
    const QString displayFile = m_runtime.filePath(QStringLiteral("x11-display"));
    {
        // The enclosing block closes the file, and with that flushes it, before sway is started to
        // read it.
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) {
            *why = QStringLiteral("cannot write the configuration");
            return false;
        }
        // XWayland at once, and its display written where the test finds it.
        file.write("xwayland force\n");
        // Windows without title bars, so that their own pixels reach the top edge.
        file.write("default_border none\n");
        // sway runs this with DISPLAY set to its own XWayland, so the file ends up with a name
        // such as ":1", which the wait below reads back.
        file.write(QStringLiteral("exec sh -c 'echo \"$DISPLAY\" > %1'\n").arg(displayFile).toUtf8());
    }
    // When sway runs as nobody it must still read its configuration: the file becomes readable by
    // others, and the folder, which QTemporaryDir makes private, may be passed through but not
    // listed.
    QFile::setPermissions(config, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup);
    QFile::setPermissions(m_clientRuntime.path(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeOther | QFile::ExeGroup);
    QStringList command{QStringLiteral("sway"), QStringLiteral("-c"), config};
    if (runsAsRoot()) {
        // sway refuses root: its folder becomes nobody's.
        if (::chown(QFile::encodeName(m_runtime.path()).constData(), 65534, 65534) != 0) {
            *why = QStringLiteral("cannot hand the runtime folder to nobody");
            return false;
        }
        // Under root the command becomes setpriv --reuid=nobody --regid=nogroup --clear-groups
        // sway -c and the configuration's path. setpriv replaces itself with sway, so the process
        // id held by m_process is sway's own and the signals in end() reach it.
        command = QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                              QStringLiteral("--clear-groups")}
            + command;
        command.prepend(QStringLiteral("setpriv"));
    }
    // Starts empty instead of from the test's environment, so a DISPLAY or WAYLAND_DISPLAY of the
    // surrounding session cannot reach sway.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    environment.insert(QStringLiteral("HOME"), m_runtime.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    // The headless backend needs no screen, the next setting lets wlroots start without input
    // devices, and pixman renders in software, without a GPU.
    environment.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
    environment.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
    environment.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
    m_process.setProcessEnvironment(environment);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    // QProcess opens the log in the parent before the program runs, so it can lie in the test's
    // folder even when sway runs as nobody.
    m_process.setStandardErrorFile(m_clientRuntime.filePath(QStringLiteral("sway.log")));
    // start() takes its arguments by reference, so it sees the list after takeFirst() has removed
    // the program from it.
    m_process.start(command.takeFirst(), command);
    if (!m_process.waitForStarted(5000)) {
        *why = QStringLiteral("sway did not start");
        return false;
    }
    const QDir runtime(m_runtime.path());
    const bool ready = AppProcess::waitUntil(
        [&] {
            // Sockets are neither regular files nor folders to QDir; the System filter is what
            // lists them.
            const QStringList sockets = runtime.entryList({QStringLiteral("wayland-*")}, QDir::System);
            const QStringList ipc = runtime.entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System);
            m_x11 = firstLine(displayFile);
            for (const QString &socket : sockets) {
                // libwayland puts a lock file beside its socket, as wayland-1.lock beside
                // wayland-1; clients connect to the socket.
                if (!socket.endsWith(QLatin1StringView(".lock")))
                    m_wayland = runtime.filePath(socket);
            }
            if (!ipc.isEmpty())
                m_ipc = runtime.filePath(ipc.first());
            // The three appear at different moments, and all are needed: the Wayland socket and
            // the X display for clients, the IPC socket for swaymsg.
            return !m_wayland.isEmpty() && !m_ipc.isEmpty() && !m_x11.isEmpty();
        },
        10000);
    if (!ready) {
        QFile log(m_clientRuntime.filePath(QStringLiteral("sway.log")));
        log.open(QIODevice::ReadOnly);
        *why = QStringLiteral("sway did not come up: ") + QString::fromUtf8(log.readAll().right(600));
        return false;
    }
    return true;
}

// Built on the test's environment, unlike sway's own. WAYLAND_DISPLAY is a full path, which
// libwayland uses as it stands, so XDG_RUNTIME_DIR can be another folder than the one holding the
// socket.
QProcessEnvironment HeadlessSway::clientEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // An inherited platform choice, such as offscreen, would keep a Qt client away from the
    // compositor.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), m_wayland);
    environment.insert(QStringLiteral("DISPLAY"), m_x11);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_clientRuntime.path());
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    return environment;
}

// The socket is passed by path because sway's own variable for it is not set in the test. *ok
// turns false on a timeout, a crash or a non-zero exit; the output is returned in each case, so
// callers look at *ok first.
QByteArray HeadlessSway::message(const QStringList &arguments, bool *ok)
{
    QProcess swaymsg;
    swaymsg.start(QStringLiteral("swaymsg"), QStringList{QStringLiteral("-s"), m_ipc} + arguments);
    *ok = swaymsg.waitForFinished(5000) && swaymsg.exitStatus() == QProcess::NormalExit && swaymsg.exitCode() == 0;
    return swaymsg.readAllStandardOutput();
}

QJsonObject HeadlessSway::tree()
{
    bool ok = false;
    const QByteArray reply = message({QStringLiteral("-t"), QStringLiteral("get_tree")}, &ok);
    // A failed query and a reply that is not a JSON object both give an empty object.
    return ok ? QJsonDocument::fromJson(reply).object() : QJsonObject();
}

QJsonArray HeadlessSway::outputs()
{
    bool ok = false;
    const QByteArray reply = message({QStringLiteral("-t"), QStringLiteral("get_outputs")}, &ok);
    return ok ? QJsonDocument::fromJson(reply).array() : QJsonArray();
}

// The whole command travels as one argument, spaces included, and success is taken from swaymsg's
// exit code.
bool HeadlessSway::command(const QString &command)
{
    bool ok = false;
    message({command}, &ok);
    return ok;
}

QImage HeadlessSway::screenshot(const QString &output)
{
    const QString path = m_clientRuntime.filePath(QStringLiteral("screen.png"));
    // An earlier picture is removed first, so a grim that wrote nothing cannot pass it off as the
    // new one.
    QFile::remove(path);
    QProcess grim;
    grim.setProcessEnvironment(clientEnvironment());
    // Without an output name grim takes all outputs in one picture; -o limits it to the named one.
    grim.start(QStringLiteral("grim"),
               output.isEmpty() ? QStringList{path} : QStringList{QStringLiteral("-o"), output, path});
    if (!grim.waitForFinished(10000) || grim.exitCode() != 0)
        return QImage();
    return QImage(path);
}

// --- mutter

HeadlessMutter::HeadlessMutter() = default;

HeadlessMutter::~HeadlessMutter() { end(m_process); }

bool HeadlessMutter::available(QString *why)
{
    *why = missing({QStringLiteral("mutter"), QStringLiteral("Xwayland")});
    return why->isEmpty();
}

// Makes up to three attempts. When all fail, `why` holds the reason of the last one.
bool HeadlessMutter::start(const QString &busAddress, QString *why)
{
    if (!m_runtime.isValid()) {
        *why = QStringLiteral("no temporary folder");
        return false;
    }
    prepareX11SocketFolder();
    m_bus = busAddress;
    // mutter picks its X display numbers from the lock files; another X server taking the same
    // number meanwhile makes its XWayland fail and mutter end. A new attempt picks others.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (startOnce(why))
            return true;
        // An attempt that timed out may have left mutter running, and a QProcess cannot be started
        // again until its process has ended.
        end(m_process);
    }
    return false;
}

// One attempt. True means that m_wayland, m_x11 and m_authority are set and mutter outlived the
// short wait at the end.
bool HeadlessMutter::startOnce(QString *why)
{
    const QString logPath = m_runtime.filePath(QStringLiteral("mutter.log"));
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    environment.insert(QStringLiteral("HOME"), m_runtime.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus);
    m_process.setProcessEnvironment(environment);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    // The file is truncated at each start, so a display name logged by an earlier attempt cannot
    // be matched in this one.
    m_process.setStandardErrorFile(logPath);
    m_process.start(QStringLiteral("mutter"),
                    {QStringLiteral("--headless"), QStringLiteral("--wayland"), QStringLiteral("--virtual-monitor"),
                     QStringLiteral("1280x800"), QStringLiteral("--wayland-display=wayland-test")});
    if (!m_process.waitForStarted(5000)) {
        *why = QStringLiteral("mutter did not start");
        return false;
    }
    // The socket's name is fixed by the option above, so its path is known without searching the
    // folder.
    m_wayland = m_runtime.filePath(QStringLiteral("wayland-test"));
    // Its log names the X display; the authority is a file in its runtime folder.
    static const QRegularExpression publicDisplay(QStringLiteral("Using public X11 display (:[0-9]+)"));
    const bool ready = AppProcess::waitUntil(
        [&] {
            // Ends the wait early when mutter has died. A true result therefore does not mean it
            // is up, which is why the state is checked again after the wait.
            if (m_process.state() == QProcess::NotRunning)
                return true;
            QFile log(logPath);
            if (!QFile::exists(m_wayland) || !log.open(QIODevice::ReadOnly))
                return false;
            const QRegularExpressionMatch match = publicDisplay.match(QString::fromUtf8(log.readAll()));
            // The file name begins with a dot, so QDir lists it only with the Hidden filter.
            const QStringList authorities =
                QDir(m_runtime.path()).entryList({QStringLiteral(".mutter-Xwaylandauth.*")}, QDir::Files | QDir::Hidden);
            if (!match.hasMatch() || authorities.isEmpty())
                return false;
            // The captured part is the display alone: "Using public X11 display :2" gives ":2".
            m_x11 = match.captured(1);
            m_authority = QDir(m_runtime.path()).filePath(authorities.first());
            return true;
        },
        15000);
    // XWayland comes up just after: mutter still running a moment later has it.
    if (ready && m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(1500))
        return true;
    // Reached on a timeout, on an early end, and when mutter ended within the extra 1500 ms. In
    // that last check a waitForFinished() that returns false is the good case, as the process is
    // still running.
    QFile log(logPath);
    log.open(QIODevice::ReadOnly);
    *why = QStringLiteral("mutter did not come up: ") + QString::fromUtf8(log.readAll().right(600));
    return false;
}

QProcessEnvironment HeadlessMutter::clientEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), m_wayland);
    environment.insert(QStringLiteral("DISPLAY"), m_x11);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
    // X clients need the cookie in this file to be let in by mutter's XWayland; without such a
    // file the variable stays as inherited.
    const QStringList authorities =
        QDir(m_runtime.path()).entryList({QStringLiteral(".mutter-Xwaylandauth.*")}, QDir::Files | QDir::Hidden);
    if (!authorities.isEmpty())
        environment.insert(QStringLiteral("XAUTHORITY"), QDir(m_runtime.path()).filePath(authorities.first()));
    return environment;
}

// --- KWin

NestedKWin::NestedKWin() = default;

NestedKWin::~NestedKWin()
{
    // KWin is a client of the X server, so it ends first; then the test's own connection closes,
    // and the server goes last.
    end(m_process);
    m_desktop.reset();
    m_server.reset();
}

bool NestedKWin::available(QString *why)
{
    *why = missing({QStringLiteral("kwin_wayland"), QStringLiteral("Xvfb"), QStringLiteral("xdotool")});
    return why->isEmpty();
}

// Brings up three things in order: the X server, the test's connection to it, and KWin as a client
// of that server. A failure part way leaves the earlier ones to the destructor.
bool NestedKWin::start(const QString &busAddress, QString *why)
{
    if (!m_runtime.isValid() || !m_clientRuntime.isValid()) {
        *why = QStringLiteral("no temporary folder");
        return false;
    }
    m_server = std::make_unique<X11TestServer>();
    // The X screen and KWin's output get the same size; 1280 by 800 would ask the server for
    // "1280x800x24", the last number being the colour depth.
    const QSize size = outputSize();
    if (!m_server->start(why, QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height())))
        return false;
    m_desktop = std::make_unique<X11Desktop>(m_server->display());
    if (!m_desktop->isConnected()) {
        *why = QStringLiteral("no connection to the X server");
        return false;
    }
    QString program = QStandardPaths::findExecutable(QStringLiteral("kwin_wayland"));
    // Debian gives the binary a capability (to raise its limits); a container that may not grant
    // it refuses to run it at all, and a copy carries no capability.
    if (::getxattr(QFile::encodeName(program).constData(), "security.capability", nullptr, 0) > 0) {
        // Asked with size 0, getxattr returns the attribute's length, or -1 when there is none, so
        // a binary without the capability is run from where it is. The copy's folder must be made
        // first, as QFile::copy does not create it.
        const QString copy = m_runtime.filePath(QStringLiteral("bin/kwin_wayland"));
        if (!QDir().mkpath(QFileInfo(copy).path()) || !QFile::copy(program, copy)
            || !QFile::setPermissions(copy, QFile::ReadOwner | QFile::ExeOwner)) {
            *why = QStringLiteral("cannot copy kwin_wayland");
            return false;
        }
        program = copy;
    }
    const QString socket = QStringLiteral("kwin-test");
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    environment.insert(QStringLiteral("HOME"), m_runtime.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    environment.insert(QStringLiteral("DISPLAY"), m_server->display());
    // The X server has no GL that KWin can composite with: its software renderer at once.
    environment.insert(QStringLiteral("KWIN_COMPOSE"), QStringLiteral("Q"));
    m_process.setProcessEnvironment(environment);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setStandardErrorFile(m_runtime.filePath(QStringLiteral("kwin.log")));
    m_process.start(program,
                    {QStringLiteral("--x11-display"), m_server->display(), QStringLiteral("--width"),
                     QString::number(size.width()), QStringLiteral("--height"), QString::number(size.height()),
                     QStringLiteral("--socket"), socket, QStringLiteral("--no-lockscreen"),
                     QStringLiteral("--no-global-shortcuts"), QStringLiteral("--no-kactivities")});
    if (!m_process.waitForStarted(5000)) {
        *why = QStringLiteral("kwin_wayland did not start: ") + m_process.errorString();
        return false;
    }
    m_wayland = m_runtime.filePath(socket);
    // Its output is a window of the X server, there once it takes clients.
    const bool ready = AppProcess::waitUntil(
        [&] {
            // A KWin that has ended also stops the wait, and the check below tells the two apart.
            // The socket alone is not enough: screenshots need the window to be mapped.
            return m_process.state() == QProcess::NotRunning
                || (QFile::exists(m_wayland) && !m_desktop->mappedChildren(m_desktop->root()).isEmpty());
        },
        20000);
    if (ready && m_process.state() != QProcess::NotRunning)
        return true;
    QFile log(m_runtime.filePath(QStringLiteral("kwin.log")));
    log.open(QIODevice::ReadOnly);
    *why = QStringLiteral("kwin_wayland did not come up: ") + QString::fromUtf8(log.readAll().right(600));
    return false;
}

// Clients get a runtime folder apart from KWin's and still find the socket, because
// WAYLAND_DISPLAY holds its full path.
QProcessEnvironment NestedKWin::clientEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // No XWayland: a client that tried X11 would reach the compositor's own X server.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), m_wayland);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_clientRuntime.path());
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("KDE"));
    return environment;
}

// Takes the picture from the X server, not from KWin, so it shows the X screen with KWin's window
// on it. Before start() has made the connection it is a null image.
QImage NestedKWin::screenshot() { return m_desktop ? m_desktop->screenshot() : QImage(); }

// Sends input to the X server that KWin's window is on, so KWin receives it as it would a user's
// and passes it to its Wayland clients. False before start(), on a timeout, or when xdotool fails.
bool NestedKWin::xdotool(const QStringList &arguments)
{
    if (!m_server)
        return false;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_server->display());
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The position is in pixels of the X screen, counted from its top left corner.
bool NestedKWin::move(const QPoint &at)
{
    return xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
}

bool NestedKWin::click(const QPoint &at)
{
    // Both steps go in a single xdotool run, which carries them out in order, so the pointer is in
    // place before button 1, the left one, is clicked.
    return xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                    QStringLiteral("click"), QStringLiteral("1")});
}

// The name is one that xdotool knows, such as Escape, or a combination such as ctrl+a.
bool NestedKWin::key(const QString &name) { return xdotool({QStringLiteral("key"), name}); }

bool NestedKWin::type(const QString &text) { return xdotool({QStringLiteral("type"), text}); }
