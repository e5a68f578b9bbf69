#include "App/WindowSystemChoice.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

// The choice of window system before the application object exists, against sockets that stand
// in for compositors that do not behave: one that never answers, one that answers nonsense, none
// at all. (The choice for a compositor that offers the layer shell, and one that offers none,
// runs against sway and mutter in the Wayland panel tests.)

namespace {

// Longer than the probe's default of two seconds, so that a wait that ignored the deadline it was
// given ends too soon; the bound far above it only tells a wait that ends from one that hangs.
constexpr int DeadlineMs = 2500;
constexpr qint64 HangBoundMs = 15000;

// A listening Unix socket at a path; with `reply` it answers every connection with those bytes,
// else it never reads nor writes (a hung compositor: the connection is accepted by the kernel).
class StandInSocket
{
public:
    StandInSocket(const QString &path, QByteArray reply) : m_reply(std::move(reply))
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray encoded = QFile::encodeName(path);
        std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
        m_listening = ::bind(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0
            && ::listen(m_fd, 4) == 0;
        if (m_listening && !m_reply.isEmpty()) {
            m_thread = std::thread([this] {
                const int client = ::accept(m_fd, nullptr, nullptr);
                if (client < 0)
                    return;
                [[maybe_unused]] const ssize_t sent = ::write(client, m_reply.constData(), size_t(m_reply.size()));
                // Held open until the test ends, so only the nonsense can fail the connection.
                while (!m_done)
                    ::usleep(10000);
                ::close(client);
            });
        }
    }
    ~StandInSocket()
    {
        m_done = true;
        ::shutdown(m_fd, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_fd);
    }
    bool isListening() const { return m_listening; }
    // Whether a connection waits to be taken, as every connection to a socket that never
    // answers does: someone asked it.
    bool wasAsked() const
    {
        pollfd waiting{m_fd, POLLIN, 0};
        return ::poll(&waiting, 1, 0) == 1 && (waiting.revents & POLLIN) != 0;
    }

private:
    QByteArray m_reply;
    int m_fd = -1;
    bool m_listening = false;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

class WindowSystemChoiceTest : public ::testing::Test
{
protected:
    QProcessEnvironment session(const QString &waylandDisplay, const QString &x11Display = QStringLiteral(":5"))
    {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), waylandDisplay);
        if (!x11Display.isEmpty())
            environment.insert(QStringLiteral("DISPLAY"), x11Display);
        return environment;
    }

    // A plugins folder with Qt's Wayland platform in it.
    QString plugins()
    {
        QDir(m_plugins.path()).mkpath(QStringLiteral("platforms"));
        QFile plugin(m_plugins.filePath(QStringLiteral("platforms/libqwayland-generic.so")));
        EXPECT_TRUE(plugin.open(QIODevice::WriteOnly));
        return m_plugins.path();
    }

    QTemporaryDir m_runtime;
    QTemporaryDir m_plugins;
};

} // namespace

TEST_F(WindowSystemChoiceTest, TheUsersChoiceAndSessionsWithoutWaylandAreLeftAlone)
{
    WindowSystemChoice::Decision decision = WindowSystemChoice::decide(session(QString()), plugins());
    EXPECT_TRUE(decision.platform.isEmpty());
    EXPECT_TRUE(decision.reason.contains(QLatin1StringView("WAYLAND_DISPLAY is unset")));

    // A connection the compositor handed over is Qt's alone: asking would use it up.
    QProcessEnvironment handed = session(QStringLiteral("wayland-missing"));
    handed.insert(QStringLiteral("WAYLAND_SOCKET"), QStringLiteral("3"));
    decision = WindowSystemChoice::decide(handed, plugins());
    EXPECT_TRUE(decision.platform.isEmpty());
    EXPECT_TRUE(decision.reason.contains(QLatin1StringView("WAYLAND_SOCKET")));
}

TEST_F(WindowSystemChoiceTest, ACompositorThatDoesNotAnswerProperlyGetsXWaylandWithinTheTimeOut)
{
    ASSERT_TRUE(m_runtime.isValid());
    struct Case
    {
        const char *name;
        bool listening;
        QByteArray reply;
        const char *reason;
    };
    // A Wayland header claiming a message longer than any the library accepts.
    const QByteArray nonsense = QByteArray::fromHex("01000000ffff0000") + QByteArray(64, 'x');
    const Case cases[] = {
        {"wayland-none", false, {}, "no compositor answers"},
        {"wayland-hung", true, {}, "did not list"},
        {"wayland-nonsense", true, nonsense, "failed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QDir(m_runtime.path()).filePath(QLatin1StringView(c.name));
        std::unique_ptr<StandInSocket> socket;
        if (c.listening) {
            socket = std::make_unique<StandInSocket>(path, c.reply);
            ASSERT_TRUE(socket->isListening());
        }
        QElapsedTimer took;
        took.start();
        // By name in the runtime folder, as sessions name it.
        const WindowSystemChoice::Decision decision = WindowSystemChoice::decide(session(QLatin1StringView(c.name)),
                                                                                 plugins(), DeadlineMs);
        EXPECT_LT(took.elapsed(), HangBoundMs);
        if (socket && c.reply.isEmpty()) {
            EXPECT_TRUE(socket->wasAsked()) << "the hung compositor's connection is where the time went";
            // Given up at the deadline it was given, not at the default one.
            EXPECT_GE(took.elapsed(), DeadlineMs - 200);
        }
        EXPECT_EQ(decision.platform, QByteArray("xcb"));
        EXPECT_FALSE(decision.bypassShellRole);
        EXPECT_TRUE(decision.reason.contains(QLatin1StringView(c.reason))) << decision.reason.toStdString();
        EXPECT_TRUE(decision.reason.contains(QLatin1StringView("XWayland"))) << decision.reason.toStdString();
    }
}

TEST_F(WindowSystemChoiceTest, AMissingCompositorWithoutAnXServerToUseEndsTheStartWithItsOwnMessage)
{
    ASSERT_TRUE(m_runtime.isValid());
    // Qt aborts on a socket it cannot connect to, unless the user's list names X11 and there is one.
    const QString path = QDir(m_runtime.path()).filePath(QStringLiteral("no-such-socket"));
    struct Case
    {
        const char *chosen;
        bool xServer;
        // Empty: the start ends with an error.
        QByteArray platform;
    };
    const Case cases[] = {
        {"", true, "xcb"},
        {"", false, {}},
        {"wayland", true, {}},
        {"wayland-egl", false, {}},
        {"wayland;xcb", true, "xcb"},
        {"wayland;xcb", false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.chosen) + (c.xServer ? " with X" : " without X"));
        QProcessEnvironment environment = session(QStringLiteral("no-such-socket"),
                                                  c.xServer ? QStringLiteral(":5") : QString());
        if (*c.chosen)
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QLatin1StringView(c.chosen));
        const WindowSystemChoice::Decision decision = WindowSystemChoice::decide(environment, plugins(), 300);
        EXPECT_EQ(decision.platform, c.platform);
        EXPECT_FALSE(decision.bypassShellRole);
        if (c.platform.isEmpty()) {
            const QString text = WindowSystemChoice::standardErrorText(decision);
            EXPECT_TRUE(
                text.startsWith(QLatin1StringView("Tessaryn could not start.\nNo compositor answers at ") + path))
                << text.toStdString();
            EXPECT_TRUE(text.contains(c.xServer ? QLatin1StringView("names no X11 platform")
                                                : QLatin1StringView("no X server to use instead")))
                << text.toStdString();
        } else {
            EXPECT_TRUE(decision.startupError.isEmpty()) << decision.startupError.toStdString();
            EXPECT_TRUE(decision.reason.contains(QLatin1StringView("no compositor answers")))
                << decision.reason.toStdString();
        }
    }
}

TEST_F(WindowSystemChoiceTest, ASilentCompositorEndsTheStartUnlessAnXServerMayStandIn)
{
    ASSERT_TRUE(m_runtime.isValid());
    const QString path = QDir(m_runtime.path()).filePath(QStringLiteral("wayland-hung"));
    StandInSocket socket(path, {});
    ASSERT_TRUE(socket.isListening());
    struct Case
    {
        const char *chosen;
        bool xServer;
        // Empty: the start ends with an error.
        QByteArray platform;
    };
    // The socket's backlog fills after a few of these: its compositor stopped taking connections,
    // where Qt's own connect would wait as well.
    const Case cases[] = {
        {"", true, "xcb"},
        {"", false, {}},
        {"wayland", true, {}},
        {"wayland", false, {}},
        {"wayland;xcb", true, "xcb"},
        {"wayland;xcb", false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.chosen) + (c.xServer ? " with X" : " without X"));
        QProcessEnvironment environment = session(QStringLiteral("wayland-hung"),
                                                  c.xServer ? QStringLiteral(":5") : QString());
        if (*c.chosen)
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QLatin1StringView(c.chosen));
        QElapsedTimer took;
        took.start();
        const WindowSystemChoice::Decision decision = WindowSystemChoice::decide(environment, plugins(), DeadlineMs);
        EXPECT_LT(took.elapsed(), HangBoundMs);
        EXPECT_EQ(decision.platform, c.platform);
        EXPECT_FALSE(decision.bypassShellRole);
        if (c.platform.isEmpty()) {
            const QString text = WindowSystemChoice::standardErrorText(decision);
            EXPECT_TRUE(text.startsWith(QLatin1StringView("Tessaryn could not start.\n"))) << text.toStdString();
            EXPECT_TRUE(text.contains(path)) << text.toStdString();
            EXPECT_TRUE(text.contains(QLatin1StringView("did not list what it offers within 2500 ms")))
                << text.toStdString();
        } else {
            EXPECT_TRUE(decision.startupError.isEmpty()) << decision.startupError.toStdString();
            EXPECT_TRUE(decision.reason.contains(QLatin1StringView("XWayland"))) << decision.reason.toStdString();
            // The user's own list is what programs started from here see again.
            EXPECT_EQ(decision.userPlatform, QByteArray(c.chosen));
        }
    }
}

TEST_F(WindowSystemChoiceTest, AUsersChoiceOfAnotherPlatformFirstIsNotAsked)
{
    ASSERT_TRUE(m_runtime.isValid());
    // Asking would cost the time-out: the compositor never answers.
    StandInSocket socket(QDir(m_runtime.path()).filePath(QStringLiteral("wayland-hung")), {});
    ASSERT_TRUE(socket.isListening());
    for (const char *chosen : {"xcb", "xcb;wayland", "offscreen", "xcb:no-glx;wayland"}) {
        SCOPED_TRACE(chosen);
        QProcessEnvironment environment = session(QStringLiteral("wayland-hung"), QString());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QLatin1StringView(chosen));
        const WindowSystemChoice::Decision decision = WindowSystemChoice::decide(environment, plugins(), 1000);
        EXPECT_FALSE(socket.wasAsked());
        EXPECT_TRUE(decision.platform.isEmpty());
        EXPECT_FALSE(decision.bypassShellRole);
        EXPECT_TRUE(decision.startupError.isEmpty());
        EXPECT_TRUE(decision.reason.contains(QLatin1StringView("that choice stands"))) << decision.reason.toStdString();
    }
}
