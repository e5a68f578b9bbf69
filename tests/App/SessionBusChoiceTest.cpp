/*
 * Checks the rule that picks a session bus address from three inputs: the address already given,
 * the runtime directory and the user's id. The test lays out four runtime directories with real
 * sockets and a plain file, then runs a table of cases over them. An empty optional as the result
 * means the given address stands; otherwise the result is the address to use, with "disabled:" for
 * no bus.
 */
#include "App/SessionBusChoice.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// Which session bus a launch talks to, chosen before anything may ask libdbus for one.

namespace {

// A listening socket at `path`, as a session manager keeps the user's bus; its descriptor.
int listenAt(const QByteArray &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // The path must be shorter than sun_path, so that at least one byte of the zeroed structure
    // remains after it as the terminator.
    if (fd < 0 || size_t(path.size()) >= sizeof(address.sun_path))
        return -1;
    std::copy(path.cbegin(), path.cend(), address.sun_path);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 || ::listen(fd, 1) != 0) {
        ::close(fd);
        return -1;
    }
    // The caller owns the descriptor and closes it; the test does so after its table has run.
    return fd;
}

} // namespace

TEST(SessionBusChoiceTest, TheUsersBusWhenThereIsOneElseNone)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // A runtime directory with the user's bus socket, one whose "bus" is a plain file, one without
    // any, and one whose path needs escaping in an address.
    const QByteArray withBus = QFile::encodeName(root.filePath(QStringLiteral("with")));
    const QByteArray plainFile = QFile::encodeName(root.filePath(QStringLiteral("plain")));
    const QByteArray empty = QFile::encodeName(root.filePath(QStringLiteral("empty")));
    const QByteArray spaced = QFile::encodeName(root.filePath(QStringLiteral("a b,c")));
    for (const QByteArray &folder : {withBus, plainFile, empty, spaced})
        ASSERT_TRUE(QDir().mkpath(QFile::decodeName(folder)));
    const int socket = listenAt(withBus + "/bus");
    ASSERT_GE(socket, 0);
    const int spacedSocket = listenAt(spaced + "/bus");
    ASSERT_GE(spacedSocket, 0);
    // A file named "bus" that is no socket shows that the name alone is not enough.
    QFile file(QFile::decodeName(plainFile + "/bus"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    // The sockets above were made by this process and belong to this user, so me + 1 stands for
    // somebody else without needing a second account.
    const uid_t me = ::getuid();
    struct Case
    {
        const char *label;
        // No value means that no address was given at all. An empty one is a separate input, which
        // the table expects to be treated the same way.
        std::optional<QByteArray> given;
        QByteArray runtime;
        uid_t uid;
        std::optional<QByteArray> expected;
    };
    // In the last row the folder "a b,c" becomes "a%20b%2Cc", since a space is byte 20 and a comma
    // byte 2C in hexadecimal. The root's path is inserted unescaped, so that row relies on a
    // temporary directory whose path has no bytes to escape.
    const Case cases[] = {
        {"an address given stands", QByteArray("unix:path=/elsewhere"), withBus, me, std::nullopt},
        {"so does no bus asked for", QByteArray("disabled:"), withBus, me, std::nullopt},
        {"the user's socket", std::nullopt, withBus, me, "unix:path=" + withBus + "/bus"},
        {"an empty address is none", QByteArray(), withBus, me, "unix:path=" + withBus + "/bus"},
        {"a socket of another user's", std::nullopt, withBus, me + 1, QByteArray("disabled:")},
        {"a plain file", std::nullopt, plainFile, me, QByteArray("disabled:")},
        {"no socket", std::nullopt, empty, me, QByteArray("disabled:")},
        {"no runtime directory", std::nullopt, QByteArray(), me, QByteArray("disabled:")},
        {"a relative runtime directory", std::nullopt, QByteArray("with"), me, QByteArray("disabled:")},
        {"a path with bytes an address escapes", std::nullopt, spaced, me,
         "unix:path=" + QFile::encodeName(root.path()) + "/a%20b%2Cc/bus"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SessionBusChoice::choose(c.given, c.runtime, c.uid), c.expected) << c.label;
    ::close(socket);
    ::close(spacedSocket);
}
