/*
 * Drives PulseAudio's command-line tools as child processes, so that tests can inspect a sound
 * server, put it in a known state and play a tone into it. Both pactl and pacat are pointed at
 * m_address, which begins as the shared server's address from the environment; startPrivate()
 * changes it, and the same calls then reach the private server. The script, socket, log and
 * samples lie in the object's temporary directory and go with it. The fixture resets the server
 * before the test body and again after it, once playback has ended.
 */
#include "SoundServer.h"

#include "DesktopPeers.h"
#include "TestSupport/App/AppProcess.h"

#include <QtCore/QFile>

#include <cmath>
#include <csignal>
#include <numbers>
#include <vector>

namespace {

void endProcess(QProcess &process)
{
    // A process that is not running has the id 0, and kill(0, ...) would signal the test's own
    // process group.
    if (process.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(process.processId()), SIGKILL);
    // Waiting reaps the child and lets QProcess notice the end, so a second call returns at the
    // check above.
    process.waitForFinished(5000);
}

} // namespace

SoundServer::SoundServer() : m_address(sharedAddress()) { }

SoundServer::~SoundServer()
{
    if (m_player)
        endProcess(*m_player);
    if (m_private)
        endProcess(*m_private);
}

QString SoundServer::sharedAddress() { return qEnvironmentVariable("TESSARYN_TEST_PULSE_SERVER"); }

bool SoundServer::available(QString *why)
{
    // An unset variable and an empty one count the same. `why` is written only on failure and must
    // not be null then.
    if (sharedAddress().isEmpty()) {
        *why = QStringLiteral("the sound server is not set up; run the tests through scripts/test");
        return false;
    }
    return true;
}

// Blocks for up to ten seconds. The output is returned even when the command failed, so only `ok`
// tells an empty answer from an error.
QString SoundServer::pactl(const QStringList &arguments, bool *ok) const
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PULSE_SERVER"), m_address);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("pactl"), arguments);
    const bool finished = process.waitForFinished(10000);
    // A pactl that could not be started also ends up here as not finished, and so as false.
    if (ok)
        *ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!finished)
        endProcess(process);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Works on whatever m_address names, so it suits an object that has not called startPrivate(): the
// private server has neither of these outputs.
bool SoundServer::reset() const
{
    bool ok = true;
    for (const QStringList &arguments :
         {QStringList{QStringLiteral("set-default-sink"), QStringLiteral("speakers")},
          QStringList{QStringLiteral("set-sink-volume"), QStringLiteral("speakers"), QStringLiteral("50%")},
          QStringList{QStringLiteral("set-sink-volume"), QStringLiteral("headphones"), QStringLiteral("50%")},
          QStringList{QStringLiteral("set-sink-mute"), QStringLiteral("speakers"), QStringLiteral("0")},
          QStringList{QStringLiteral("set-sink-mute"), QStringLiteral("headphones"), QStringLiteral("0")}}) {
        bool done = false;
        pactl(arguments, &done);
        // One failure does not end the loop; the remaining settings are still applied.
        ok = ok && done;
    }
    return ok;
}

int SoundServer::defaultVolumePercent() const
{
    // "Volume: front-left: 19661 /  30% / -31.37 dB,   front-right: ..."
    const QString text = pactl({QStringLiteral("get-sink-volume"), QStringLiteral("@DEFAULT_SINK@")});
    const qsizetype slash = text.indexOf(u'/');
    const qsizetype percent = text.indexOf(u'%', slash);
    // In the example above, the text between the first slash and the next percent sign is "  30",
    // which gives 30. Output without either sign, such as the empty text of a failed pactl, gives
    // -1.
    if (slash < 0 || percent < 0)
        return -1;
    bool ok = false;
    const int value = text.mid(slash + 1, percent - slash - 1).trimmed().toInt(&ok);
    return ok ? value : -1;
}

bool SoundServer::startPrivate()
{
    if (!m_directory.isValid())
        return false;
    const QString script = m_directory.filePath(QStringLiteral("server.pa"));
    const QString socket = m_directory.filePath(QStringLiteral("native"));
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QStringLiteral("load-module module-native-protocol-unix auth-anonymous=1 socket=%1\n"
                              "load-module module-null-sink sink_name=lonely "
                              "sink_properties=\"device.description='Lonely Output'\"\n"
                              "set-default-sink lonely\n")
                   .arg(socket)
                   .toUtf8());
    // Closing flushes the script to disk before the server is started to read it.
    file.close();
    m_private = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Isolated from every other server and bus, and from any display to publish itself on.
    for (const char *name : {"HOME", "XDG_RUNTIME_DIR"})
        environment.insert(QString::fromLatin1(name), m_directory.path());
    environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_directory.filePath(QStringLiteral("run")));
    environment.insert(QStringLiteral("PULSE_STATE_PATH"), m_directory.filePath(QStringLiteral("state")));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("disabled:"));
    environment.remove(QStringLiteral("DISPLAY"));
    m_private->setProcessEnvironment(environment);
    // The server logs to stderr, which has to be merged into stdout to reach the log file.
    m_private->setProcessChannelMode(QProcess::MergedChannels);
    m_private->setStandardOutputFile(m_directory.filePath(QStringLiteral("log")));
    // Without daemonizing, the server stays the direct child, so its process id is the one to
    // kill. It also has to outlive spells without clients, hence the idle time of -1.
    m_private->start(QStringLiteral("pulseaudio"),
                     {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                      QStringLiteral("--disallow-exit"), QStringLiteral("-n"), QStringLiteral("-F"), script,
                      QStringLiteral("--log-target=stderr")});
    if (!m_private->waitForStarted(5000))
        return false;
    // Set before the wait below, because pactl() connects to m_address. It stays set even if the
    // server never answers.
    m_address = QStringLiteral("unix:") + socket;
    // A started process is not yet listening on its socket, so pactl is retried until it gets
    // through.
    return AppProcess::waitUntil(
        [&] {
            bool ok = false;
            pactl({QStringLiteral("info")}, &ok);
            return ok;
        },
        15000);
}

void SoundServer::killPrivate()
{
    // m_address still names the dead server afterwards, so later pactl() calls fail instead of
    // falling back to the shared one.
    if (m_private)
        endProcess(*m_private);
}

QProcess *SoundServer::playSine(double amplitude, int seconds)
{
    constexpr int rate = 48000;
    // Two floats a frame: 60 seconds make 48000 * 60 * 2 = 5,760,000 samples, or about 23 MB. The
    // rate must match the one passed to pacat, since raw data carries no header.
    std::vector<float> samples(size_t(rate) * size_t(seconds) * 2);
    for (size_t frame = 0; frame < samples.size() / 2; ++frame) {
        const auto x = float(amplitude * std::sin(2 * std::numbers::pi * 440.0 * double(frame) / rate));
        samples[2 * frame] = x;
        samples[2 * frame + 1] = x;
    }
    const QString path = m_directory.filePath(QStringLiteral("sine.raw"));
    QFile file(path);
    const auto bytes = qint64(samples.size() * sizeof(float));
    if (!file.open(QIODevice::WriteOnly) || file.write(reinterpret_cast<const char *>(samples.data()), bytes) != bytes)
        return nullptr;
    file.close();
    stopPlaying();
    m_player = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PULSE_SERVER"), m_address);
    m_player->setProcessEnvironment(environment);
    m_player->setProcessChannelMode(QProcess::MergedChannels);
    m_player->setStandardOutputFile(QProcess::nullDevice());
    m_player->start(QStringLiteral("pacat"),
                    {QStringLiteral("--playback"), QStringLiteral("--raw"), QStringLiteral("--format=float32le"),
                     QStringLiteral("--rate=48000"), QStringLiteral("--channels=2"), path});
    // The object keeps ownership; the pointer holds until the next playSine() or the object's end,
    // and stopPlaying() leaves it valid.
    return m_player->waitForStarted(5000) ? m_player.get() : nullptr;
}

void SoundServer::stopPlaying()
{
    if (m_player)
        endProcess(*m_player);
}

void SoundServerTest::SetUp()
{
    QString why;
    if (!SoundServer::available(&why)) {
        // Both macros return from SetUp(), so the reset below runs only with a server to talk to.
        if (DesktopPeers::required())
            FAIL() << why.toStdString();
        GTEST_SKIP() << why.toStdString();
    }
    ASSERT_TRUE(m_server.reset());
}

void SoundServerTest::TearDown()
{
    m_server.stopPlaying();
    // TearDown() also runs after a skipped or failed SetUp(), when there may be no server to
    // reset.
    if (!SoundServer::sharedAddress().isEmpty())
        m_server.reset();
}
