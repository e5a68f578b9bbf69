/*
 * Starts the processes a desktop test talks to, such as players, private buses and D-Bus mocks,
 * and talks to them over two connections opened at construction. Each start method launches a
 * process, stores it in a member vector and then polls until it is ready, so one that starts but
 * never gets ready is still ended by the destructor. The pointers handed out belong to this object
 * and are valid until it goes. Killing a peer early ends its process but keeps its record.
 */
#include "DesktopPeers.h"

#include "TestSupport/App/AppProcess.h"
#include "TestSupport/Fixtures.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QUuid>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusReply>

#include <csignal>

namespace {

QString variable(const char *name) { return qEnvironmentVariable(name); }

// Ends a process by its id and reaps it.
void end(QProcess &process)
{
    // This check has to come first: processId() is 0 for a process that is not running, and kill()
    // with 0 would signal the test's own process group.
    if (process.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(process.processId()), SIGKILL);
    process.waitForFinished(5000);
}

// Appends the lowest byte first, as WAV headers need: 8000 is 0x1F40, so with size 4 it becomes 40
// 1F 00 00.
void putLittleEndian(QByteArray &bytes, quint32 value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.append(char((value >> (8 * i)) & 0xff));
}

} // namespace

// QtDBus keeps connections by name and hands back the existing one for a name in use. The UUID
// keeps two objects from sharing a connection, which the first destructor would close for both.
DesktopPeers::DesktopPeers()
    : m_session(QDBusConnection::connectToBus(sessionAddress(),
                                              QStringLiteral("peers-session-") + QUuid::createUuid().toString())),
      m_system(QDBusConnection::connectToBus(systemAddress(),
                                             QStringLiteral("peers-system-") + QUuid::createUuid().toString()))
{
}

QDBusConnection DesktopPeers::connectTo(const QString &address, const QString &role)
{
    return QDBusConnection::connectToBus(
        address, QStringLiteral("%1-%2").arg(role, QUuid::createUuid().toString(QUuid::WithoutBraces)));
}

DesktopPeers::~DesktopPeers()
{
    // Players and mocks end before the private buses they may be connected to. The members are
    // destroyed after this body, so m_directory, with the audio file and the bus sockets, outlasts
    // the processes.
    for (const auto &player : m_players)
        end(*player->process);
    for (const auto &server : m_servers)
        end(*server);
    for (const auto &bus : m_buses)
        end(*bus->process);
    QDBusConnection::disconnectFromBus(m_session.name());
    QDBusConnection::disconnectFromBus(m_system.name());
}

bool DesktopPeers::available(QString *why)
{
    // All three values are needed. The reason is written through the pointer without a check, and
    // only on the way to returning false.
    if (sessionAddress().isEmpty() || systemAddress().isEmpty() || logindSession().isEmpty()) {
        *why = QStringLiteral("the private buses are not set up; run the tests through scripts/test");
        return false;
    }
    return true;
}

// Only whether the variable is empty counts, so a value of "0" also makes the peers required.
bool DesktopPeers::required() { return !variable("TESSARYN_TEST_PEERS").isEmpty(); }
QString DesktopPeers::sessionAddress() { return variable("TESSARYN_TEST_SESSION_BUS"); }
QString DesktopPeers::systemAddress() { return variable("TESSARYN_TEST_SYSTEM_BUS"); }
QString DesktopPeers::logindSession() { return variable("TESSARYN_TEST_LOGIND_SESSION"); }

bool DesktopPeers::callLogindSession(const QString &method)
{
    // The session id is appended unchanged, so it must already be in the form used in the object
    // path.
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1/session/") + logindSession(),
        QStringLiteral("org.freedesktop.login1.Session"), method);
    // Blocks for up to three seconds; an error reply and a timeout both give false.
    return m_system.call(call, QDBus::Block, 3000).type() == QDBusMessage::ReplyMessage;
}

QString DesktopPeers::audioFile()
{
    // The path is remembered only after a complete write, so a failed attempt is tried again on
    // the next call and a good file is written once.
    if (!m_audio.isEmpty())
        return m_audio;
    // A minute of 8 kHz, 8-bit mono silence: a WAV header and 480,000 bytes at the midpoint.
    constexpr quint32 rate = 8000;
    constexpr quint32 samples = rate * 60;
    QByteArray wav("RIFF");
    // The RIFF size leaves out its own first 8 bytes: 36 header bytes plus 480,000 samples gives
    // 480,036 for a file of 480,044 bytes.
    putLittleEndian(wav, 36 + samples, 4);
    wav.append("WAVEfmt ");
    putLittleEndian(wav, 16, 4);
    putLittleEndian(wav, 1, 2); // PCM
    putLittleEndian(wav, 1, 2); // mono
    putLittleEndian(wav, rate, 4);
    // Bytes per second equal the sample rate here, since one mono 8-bit frame is a single byte.
    // Changing the channels or the sample width means changing this, the frame size below and the
    // data size together.
    putLittleEndian(wav, rate, 4);
    putLittleEndian(wav, 1, 2);
    putLittleEndian(wav, 8, 2);
    wav.append("data");
    putLittleEndian(wav, samples, 4);
    // 8-bit WAV samples are unsigned, so silence is 0x80 and zeros would be the lowest level.
    wav.append(QByteArray(samples, char(0x80)));
    const QString path = m_directory.filePath(QStringLiteral("silence.wav"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(wav) != wav.size())
        return QString();
    m_audio = path;
    return m_audio;
}

DesktopPeers::Player *DesktopPeers::startPlayer(const QString &title, bool paused, const QString &busAddress)
{
    const QString address = busAddress.isEmpty() ? sessionAddress() : busAddress;
    // The default case borrows the long-lived connection; another address gets a temporary one
    // that is closed before returning.
    QDBusConnection bus = busAddress.isEmpty()
        ? m_session
        : QDBusConnection::connectToBus(address, QStringLiteral("peers-own-") + QUuid::createUuid().toString());
    auto player = std::make_unique<Player>();
    player->process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    environment.remove(QStringLiteral("DISPLAY"));
    player->process->setProcessEnvironment(environment);
    // Merging makes standard error follow standard output to the null device, so no pipe has to be
    // read.
    player->process->setProcessChannelMode(QProcess::MergedChannels);
    player->process->setStandardOutputFile(QProcess::nullDevice());
    // The endless loop keeps the player alive past the one-minute file, because with idle off it
    // would quit at the end.
    QStringList arguments{QStringLiteral("--no-config"),
                          QStringLiteral("--script=/usr/lib/mpv-mpris/mpris.so"),
                          QStringLiteral("--ao=null"),
                          QStringLiteral("--vo=null"),
                          QStringLiteral("--idle=no"),
                          QStringLiteral("--loop-file=inf"),
                          QStringLiteral("--force-media-title=") + title,
                          QStringLiteral("--input-terminal=no"),
                          QStringLiteral("--really-quiet")};
    if (paused)
        arguments.append(QStringLiteral("--pause"));
    arguments.append(audioFile());
    player->process->start(QStringLiteral("mpv"), arguments);
    if (!player->process->waitForStarted(5000))
        return nullptr;
    const quint32 pid = quint32(player->process->processId());
    Player *started = player.get();
    // Stored before the wait, so a player that never gets its name is still killed at the end. The
    // raw pointer survives growth of the vector, which moves only the owning pointers.
    m_players.push_back(std::move(player));
    // Its MPRIS name is the one whose owner is this process.
    const bool named = AppProcess::waitUntil(
        [&] {
            const QDBusReply<QStringList> names = bus.interface()->registeredServiceNames();
            // A failed listing counts as not ready yet and is asked again until the ten seconds
            // are over.
            if (!names.isValid())
                return false;
            for (const QString &name : names.value()) {
                if (!name.startsWith(QLatin1StringView("org.mpris.MediaPlayer2.")))
                    continue;
                const QDBusReply<uint> owner = bus.interface()->servicePid(name);
                // A name can vanish between the listing and this query; the invalid reply then
                // just skips it.
                if (owner.isValid() && owner.value() == pid) {
                    started->busName = name;
                    return true;
                }
            }
            return false;
        },
        10000);
    // Only the temporary connection may be closed: in the default case this name is m_session's,
    // which later calls still need.
    if (!busAddress.isEmpty())
        QDBusConnection::disconnectFromBus(bus.name());
    return named ? started : nullptr;
}

bool DesktopPeers::setCover(const QByteArray &bytes)
{
    // Opening for writing truncates, so a second cover replaces the first completely.
    QFile file(m_directory.filePath(QStringLiteral("cover.jpg")));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

void DesktopPeers::killPlayer(Player *player)
{
    // The record stays in m_players, so the caller's pointer remains valid and the destructor
    // finds the process already ended.
    if (player)
        end(*player->process);
}

QVariant DesktopPeers::playerProperty(const Player &player, const QString &name, const QDBusConnection &bus) const
{
    QDBusMessage get = QDBusMessage::createMethodCall(player.busName, QStringLiteral("/org/mpris/MediaPlayer2"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << QStringLiteral("org.mpris.MediaPlayer2.Player") << name;
    // Get wraps its result in a D-Bus variant, hence the second unwrapping below. An error or a
    // timeout gives an invalid QVariant, and `bus` must be the one the player is on.
    const QDBusReply<QDBusVariant> reply = bus.call(get, QDBus::Block, 3000);
    return reply.isValid() ? reply.value().variant() : QVariant();
}

bool DesktopPeers::callPlayer(const Player &player, const QString &method)
{
    const QDBusMessage call = QDBusMessage::createMethodCall(player.busName, QStringLiteral("/org/mpris/MediaPlayer2"),
                                                             QStringLiteral("org.mpris.MediaPlayer2.Player"), method);
    // Sent over the shared session bus, so it does not suit a player started on a private one.
    return m_session.call(call, QDBus::Block, 3000).type() == QDBusMessage::ReplyMessage;
}

DesktopPeers::Bus *DesktopPeers::startBus(const QString &config)
{
    auto bus = std::make_unique<Bus>();
    bus->process = std::make_unique<QProcess>();
    // Without forking, the daemon stays the direct child, so the process id that end() kills is
    // the daemon's own. It prints its address on standard output, which is therefore left
    // readable.
    bus->process->start(
        QStringLiteral("dbus-daemon"),
        {QStringLiteral("--config-file=") + (QDir::isAbsolutePath(config) ? config : Fixtures::path(config)),
         // The socket goes in the peers' own directory, which goes with them.
         QStringLiteral("--address=unix:dir=") + m_directory.path(), QStringLiteral("--nofork"),
         QStringLiteral("--print-address=1")});
    if (!bus->process->waitForStarted(5000))
        return nullptr;
    Bus *started = bus.get();
    m_buses.push_back(std::move(bus));
    // The address line shows that the bus is listening. After five seconds without it the caller
    // gets null, while the process stays in m_buses to be ended later.
    if (!AppProcess::waitUntil([&] { return started->process->canReadLine(); }, 5000))
        return nullptr;
    started->address = QString::fromUtf8(started->process->readLine().trimmed());
    return started;
}

void DesktopPeers::killBus(Bus *bus)
{
    if (bus)
        end(*bus->process);
}

QProcess *DesktopPeers::startMock(const QString &busAddress, const QString &templateName, const QString &busName,
                                  bool systemBus, const QJsonObject &parameters)
{
    auto server = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The other bus is none, so the mock never reaches (or starts) one of the tester's.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       systemBus ? QStringLiteral("disabled:") : busAddress);
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), systemBus ? busAddress : QStringLiteral("disabled:"));
    server->setProcessEnvironment(environment);
    server->setStandardOutputFile(QProcess::nullDevice());
    server->setStandardErrorFile(QProcess::nullDevice());
    QStringList arguments{QStringLiteral("-m"), QStringLiteral("dbusmock")};
    if (systemBus)
        arguments.append(QStringLiteral("--system"));
    arguments << QStringLiteral("--template") << templateName;
    // Parameters travel as one compact JSON argument, and the option is left out when there are
    // none.
    if (!parameters.isEmpty())
        arguments << QStringLiteral("--parameters")
                  << QString::fromUtf8(QJsonDocument(parameters).toJson(QJsonDocument::Compact));
    server->start(QStringLiteral("/usr/bin/python3"), arguments);
    if (!server->waitForStarted(5000))
        return nullptr;
    QProcess *started = server.get();
    m_servers.push_back(std::move(server));
    QDBusConnection bus = QDBusConnection::connectToBus(busAddress,
                                                        QStringLiteral("peers-mock-") + QUuid::createUuid().toString());
    // A failed query reads as false and is repeated. A mock that exits early is therefore noticed
    // only when the ten seconds run out.
    const bool named = AppProcess::waitUntil([&] { return bus.interface()->isServiceRegistered(busName).value(); },
                                             10000);
    QDBusConnection::disconnectFromBus(bus.name());
    return named ? started : nullptr;
}

void DesktopPeers::killProcess(QProcess *process)
{
    if (process)
        end(*process);
}
