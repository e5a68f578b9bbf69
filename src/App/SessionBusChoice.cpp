#include "App/SessionBusChoice.h"

#include <QtCore/QtGlobal>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A value in a bus address: every byte but the few the address syntax leaves alone as %XX.
QByteArray addressValue(const QByteArray &bytes) { return bytes.toPercentEncoding("/*", "~"); }

} // namespace

std::optional<QByteArray> SessionBusChoice::choose(const std::optional<QByteArray> &given,
                                                   const QByteArray &runtimeDirectory, uid_t uid)
{
    // An empty address is no address: libdbus would autolaunch for it as for none.
    if (given && !given->isEmpty())
        return std::nullopt;
    // Only an absolute runtime directory: a relative one would name a socket wherever we run.
    if (runtimeDirectory.startsWith('/')) {
        const QByteArray socket = runtimeDirectory + QByteArrayLiteral("/bus");
        struct stat status = {};
        // Another user's socket planted there is not our session's bus.
        if (::lstat(socket.constData(), &status) == 0 && S_ISSOCK(status.st_mode) && status.st_uid == uid)
            return QByteArrayLiteral("unix:path=") + addressValue(socket);
    }
    return noBus();
}

void SessionBusChoice::apply()
{
    const std::optional<QByteArray> given = qEnvironmentVariableIsSet(variable().constData())
        ? std::optional(qgetenv(variable().constData()))
        : std::nullopt;
    if (const std::optional<QByteArray> chosen = choose(given, qgetenv("XDG_RUNTIME_DIR"), ::getuid()))
        qputenv(variable().constData(), *chosen);
}
