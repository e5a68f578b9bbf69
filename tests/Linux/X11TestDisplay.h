#pragma once

#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>

struct xcb_connection_t;
struct _XCBKeySymbols;

// A virtual X server of its own on a display number the server picks itself, ended by its process
// id when the object goes.
class X11TestServer final
{
public:
    X11TestServer();
    ~X11TestServer();
    X11TestServer(const X11TestServer &) = delete;
    X11TestServer &operator=(const X11TestServer &) = delete;

    // The server runs and has set up a connection of the test's own, its one screen `screen`
    // ("<width>x<height>x<depth>"), with `options` of its own ("-extension", "Present" leaves
    // that one out); otherwise `why` says what failed. The connection stays open, as a desktop
    // session's do: an X server whose last client leaves resets, refusing connections meanwhile,
    // whatever the clients of a test come and go.
    bool start(QString *why, const QString &screen = QStringLiteral("640x480x24"), const QStringList &options = {});
    // The same with no client at all: the program under test is the server's first, and the
    // server resets (with "-terminate", ends) once its last client leaves.
    bool startWithoutClients(QString *why, const QString &screen, const QStringList &options);
    // ":<number>".
    const QString &display() const { return m_display; }
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    // The server has ended on its own within the time-out.
    bool waitForEnd(int timeoutMs);
    // Ends the server at once, as a crash would.
    void kill();

    // Xvfb is missing: tests skip, unless scripts/test asked for every peer.
    static bool available();

private:
    bool launch(QString *why, const QString &screen, const QStringList &options);

    QProcess m_process;
    QString m_display;
    xcb_connection_t *m_held = nullptr;
};

// A second X client on the same server: what another program (a desktop's key daemon) does with
// the keys, and the keyboard itself through the XTest extension.
class X11TestClient final
{
public:
    // Keysyms of the keys the tests press.
    static constexpr std::uint32_t RaiseVolume = 0x1008FF13;
    static constexpr std::uint32_t LowerVolume = 0x1008FF11;
    static constexpr std::uint32_t Mute = 0x1008FF12;
    static constexpr std::uint32_t BrightnessUp = 0x1008FF02;
    static constexpr std::uint32_t BrightnessDown = 0x1008FF03;
    static constexpr std::uint32_t ShiftLeft = 0xFFE1;
    static constexpr std::uint32_t ControlLeft = 0xFFE3;
    static constexpr std::uint32_t CapsLock = 0xFFE5;
    static constexpr std::uint32_t NumLock = 0xFF7F;

    explicit X11TestClient(const QString &display);
    ~X11TestClient();
    X11TestClient(const X11TestClient &) = delete;
    X11TestClient &operator=(const X11TestClient &) = delete;

    bool isConnected() const;

    // A passive grab of the key without modifiers on the first screen's root; false when the
    // server refused it (another client holds it).
    bool grab(std::uint32_t keysym);
    void ungrab(std::uint32_t keysym);
    // A press delivered to this client through its grab arrived within the time-out.
    bool receivesPress(std::uint32_t keysym, int timeoutMs = 5000);

    // The keyboard: a key goes down or up, as the user presses it.
    void key(std::uint32_t keysym, bool down);
    void tap(std::uint32_t keysym)
    {
        key(keysym, true);
        key(keysym, false);
    }
    // Waits until the server has handled every request sent so far.
    void sync();

private:
    std::uint8_t keycode(std::uint32_t keysym) const;

    xcb_connection_t *m_connection = nullptr;
    _XCBKeySymbols *m_symbols = nullptr;
    std::uint32_t m_root = 0;
};
