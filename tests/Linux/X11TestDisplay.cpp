/*
 * Starts a private Xvfb process and talks to it over xcb, so that a test can press keys and watch
 * who receives them. The server side launches the process, reads the display number from its
 * output and, for a plain start, holds one connection open. The client side connects to that
 * display, turns keysyms into keycodes, and grabs or fakes keys. Its requests end in a round trip,
 * so their effect is in place on the server when the call returns.
 */
#include "X11TestDisplay.h"

#include "DesktopPeers.h"
#include "TestSupport/App/AppProcess.h"

#include <QtCore/QStandardPaths>

#include <csignal>
#include <cstdlib>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

X11TestServer::X11TestServer() = default;

X11TestServer::~X11TestServer() { kill(); }

bool X11TestServer::available() { return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty(); }

bool X11TestServer::start(QString *why, const QString &screen, const QStringList &options)
{
    if (!launch(why, screen, options))
        return false;
    // A connection set up, not only the number written, says the server takes clients; kept open,
    // it keeps the server from resetting as the test's clients come and go.
    int error = 0;
    // xcb_connect returns an object even when it fails, and that object must be disconnected too,
    // so each attempt first releases the one before. The wait also ends when Xvfb dies, which is
    // why the error is tested again afterwards.
    const bool connected = AppProcess::waitUntil(
        [&] {
            if (m_held)
                xcb_disconnect(m_held);
            m_held = xcb_connect(m_display.toLocal8Bit().constData(), nullptr);
            error = xcb_connection_has_error(m_held);
            return error == 0 || !isRunning();
        },
        20000);
    if (!connected || error != 0) {
        *why = QStringLiteral("%1 took no connection (xcb error %2)%3")
                   .arg(m_display)
                   .arg(error)
                   .arg(isRunning() ? QString() : QStringLiteral("; Xvfb ended"));
        return false;
    }
    return true;
}

bool X11TestServer::startWithoutClients(QString *why, const QString &screen, const QStringList &options)
{
    // Success here means only that a display number was read; no connection has been tried and
    // m_held stays null.
    return launch(why, screen, options);
}

bool X11TestServer::launch(QString *why, const QString &screen, const QStringList &options)
{
    // The server writes the display number it chose to standard output: no race for a free one.
    m_process.setStandardErrorFile(QProcess::nullDevice());
    m_process.start(QStringLiteral("Xvfb"),
                    QStringList{QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"), screen}
                        + options);
    if (!m_process.waitForStarted(10000)) {
        *why = QStringLiteral("Xvfb did not start: ") + m_process.errorString();
        return false;
    }
    // The number may arrive in pieces: for display 12, a read of "1" must not be taken as complete
    // before "2" and the newline follow. If Xvfb exits without writing, the text stays empty and
    // toInt reports failure.
    QByteArray number;
    AppProcess::waitUntil(
        [&] {
            number += m_process.readAllStandardOutput();
            return number.contains('\n') || m_process.state() == QProcess::NotRunning;
        },
        20000);
    bool ok = false;
    const int display = number.trimmed().toInt(&ok);
    if (!ok) {
        *why = QStringLiteral("Xvfb named no display");
        return false;
    }
    m_display = QStringLiteral(":") + QString::number(display);
    return true;
}

bool X11TestServer::waitForEnd(int timeoutMs)
{
    return AppProcess::waitUntil([&] { return !isRunning(); }, timeoutMs);
}

void X11TestServer::kill()
{
    // Waiting after the signal lets QProcess notice the exit, so isRunning() turns false. Clearing
    // m_held makes a second call, such as the destructor's, harmless.
    if (isRunning()) {
        ::kill(pid_t(m_process.processId()), SIGKILL);
        m_process.waitForFinished(5000);
    }
    if (m_held) {
        xcb_disconnect(m_held);
        m_held = nullptr;
    }
}

X11TestClient::X11TestClient(const QString &display)
    : m_connection(xcb_connect(display.toLocal8Bit().constData(), nullptr))
{
    // A failed connection has no setup to read. The symbols then stay null, and keycode() answers
    // 0.
    if (xcb_connection_has_error(m_connection))
        return;
    m_symbols = xcb_key_symbols_alloc(m_connection);
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
}

X11TestClient::~X11TestClient()
{
    if (m_symbols)
        xcb_key_symbols_free(m_symbols);
    xcb_disconnect(m_connection);
}

bool X11TestClient::isConnected() const { return !xcb_connection_has_error(m_connection); }

std::uint8_t X11TestClient::keycode(std::uint32_t keysym) const
{
    // A keysym may sit on several keycodes; the first is used. 0 means none was found, as X
    // keycodes start at 8.
    xcb_keycode_t *codes = m_symbols ? xcb_key_symbols_get_keycode(m_symbols, keysym) : nullptr;
    const std::uint8_t code = codes ? codes[0] : 0;
    std::free(codes);
    return code;
}

bool X11TestClient::grab(std::uint32_t keysym)
{
    // The null result also comes from a broken connection, so isConnected() is needed to tell
    // success from that.
    xcb_generic_error_t *error = xcb_request_check(
        m_connection,
        xcb_grab_key_checked(m_connection, 0, m_root, 0, keycode(keysym), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    std::free(error);
    return !error && isConnected();
}

void X11TestClient::ungrab(std::uint32_t keysym)
{
    xcb_ungrab_key(m_connection, keycode(keysym), m_root, 0);
    sync();
}

bool X11TestClient::receivesPress(std::uint32_t keysym, int timeoutMs)
{
    const std::uint8_t code = keycode(keysym);
    return AppProcess::waitUntil(
        [&] {
            bool pressed = false;
            // Drains the whole queue on each pass, so other events, including presses of other
            // keys, are lost to later calls.
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
                // The top bit marks events sent by another client: 0x82 and 0x02 both count as a
                // key press.
                if ((event->response_type & ~0x80) == XCB_KEY_PRESS
                    && reinterpret_cast<xcb_key_press_event_t *>(event)->detail == code)
                    pressed = true;
                std::free(event);
            }
            return pressed;
        },
        timeoutMs);
}

void X11TestClient::key(std::uint32_t keysym, bool down)
{
    xcb_test_fake_input(m_connection, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode(keysym), XCB_CURRENT_TIME,
                        XCB_NONE, 0, 0, 0);
    sync();
}

void X11TestClient::sync()
{
    // The server handles a client's requests in order, so this reply proves the earlier ones are
    // done; its content is unused.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}
