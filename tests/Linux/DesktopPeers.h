#pragma once

#include "TestSupport/Fixtures.h"

#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>
#include <QtDBus/QDBusConnection>

#include <memory>
#include <vector>

// The real peers of a desktop: the private session and system buses and the logind stand-in that
// scripts/test starts (their addresses in TESSARYN_TEST_SESSION_BUS, TESSARYN_TEST_SYSTEM_BUS
// and the logind session in TESSARYN_TEST_LOGIND_SESSION), and mpv players with their MPRIS
// plugin that a test starts on the session bus. Every player and bus started here is ended by its
// process id when the object goes.
class DesktopPeers final
{
public:
    struct Player
    {
        std::unique_ptr<QProcess> process;
        QString busName;
    };

    DesktopPeers();
    ~DesktopPeers();
    DesktopPeers(const DesktopPeers &) = delete;
    DesktopPeers &operator=(const DesktopPeers &) = delete;

    // The buses are there; otherwise `why` says what is missing.
    static bool available(QString *why);
    // scripts/test asks for the peers, so their absence is a failure rather than a skip.
    static bool required();
    static QString sessionAddress();
    static QString systemAddress();
    static QString logindSession();

    // A connection of the test to the bus at `address`, under a name of its own that starts with
    // `role`; the test disconnects it by that name.
    static QDBusConnection connectTo(const QString &address, const QString &role);

    QDBusConnection session() const { return m_session; }
    QDBusConnection system() const { return m_system; }
    // A method of logind's stand-in on the shared session ("Lock", "Unlock"); true once it
    // answered. The session is shared by every test: a test that locks it unlocks it again.
    bool callLogindSession(const QString &method);

    // An mpv playing a generated minute of silence under this title to a null output, once its
    // MPRIS name is on the bus; null when it did not get there. `busAddress` defaults to the
    // shared session bus.
    Player *startPlayer(const QString &title, bool paused = false, const QString &busAddress = {});
    // The cover the players started from now on find beside their file ("cover.jpg", which the
    // MPRIS plugin hands out as the track's file:// artUrl); false when it could not be written.
    bool setCover(const QByteArray &bytes);
    // Ends the player by its process id (SIGKILL: it leaves without a word, as a crash does).
    void killPlayer(Player *player);

    // A player's property read straight from it.
    QVariant playerProperty(const Player &player, const QString &name, const QDBusConnection &bus) const;
    QVariant playerProperty(const Player &player, const QString &name) const
    {
        return playerProperty(player, name, m_session);
    }
    // A method of the player interface, called directly.
    bool callPlayer(const Player &player, const QString &method);

    // A session bus of its own (private to one test), and its end.
    struct Bus
    {
        std::unique_ptr<QProcess> process;
        QString address;
    };
    // `config` is a fixture under tests/fixtures, or an absolute path.
    Bus *startBus(const QString &config = QStringLiteral("dbus/session.conf"));
    void killBus(Bus *bus);

    // A python3-dbusmock template (one of its own, or a file under tests/fixtures) serving on the
    // session or system bus at `busAddress`, once it owns `busName`; null when it did not get
    // there. `parameters` go to the template. Ended with the peers, or by killProcess.
    QProcess *startMock(const QString &busAddress, const QString &templateName, const QString &busName,
                        bool systemBus = false, const QJsonObject &parameters = {});
    // python3-dbusmock's notification daemon on the bus at `busAddress`.
    QProcess *startNotificationServer(const QString &busAddress)
    {
        return startMock(busAddress, QStringLiteral("notification_daemon"),
                         QStringLiteral("org.freedesktop.Notifications"));
    }
    // The GeoClue stand-in of tests/fixtures/dbus/geoclue2.py on the system bus at `busAddress`.
    QProcess *startGeoClue(const QString &busAddress)
    {
        return startMock(busAddress, Fixtures::path(QStringLiteral("dbus/geoclue2.py")),
                         QStringLiteral("org.freedesktop.GeoClue2"), true);
    }
    void killProcess(QProcess *process);

private:
    QString audioFile();

    QTemporaryDir m_directory;
    QDBusConnection m_session;
    QDBusConnection m_system;
    std::vector<std::unique_ptr<Player>> m_players;
    std::vector<std::unique_ptr<Bus>> m_buses;
    std::vector<std::unique_ptr<QProcess>> m_servers;
    QString m_audio;
};

// How long a test waits at most for a peer's change to reach what it reads.
inline constexpr int PeerDeadlineMs = 15000;

// Skips the running test where the desktop peers are missing, or fails it where they must run
// (under scripts/test). In a test body or SetUp.
#define TESSARYN_NEED_DESKTOP_PEERS()                                                                                  \
    do {                                                                                                               \
        QString desktopPeersMissing;                                                                                   \
        if (!DesktopPeers::available(&desktopPeersMissing)) {                                                          \
            if (DesktopPeers::required())                                                                              \
                FAIL() << desktopPeersMissing.toStdString();                                                           \
            GTEST_SKIP() << desktopPeersMissing.toStdString();                                                         \
        }                                                                                                              \
    } while (false)

// The same for a program the test runs beside them (`what`, such as "Xvfb"), when `present` is
// false.
#define TESSARYN_NEED_PEER_PROGRAM(present, what)                                                                      \
    do {                                                                                                               \
        if (!(present)) {                                                                                              \
            if (DesktopPeers::required())                                                                              \
                FAIL() << what << " is missing";                                                                       \
            GTEST_SKIP() << what << " is missing";                                                                     \
        }                                                                                                              \
    } while (false)
