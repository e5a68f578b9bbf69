/*
 * Finds out over a separate, short-lived connection whether a compositor offers one interface. The
 * socket is opened non-blocking by hand and only then given to libwayland, so a compositor that
 * takes no connections cannot hold up the caller. find() then lists the globals on a queue of its
 * own within one bounded round trip, with a Search on its stack collecting the version, and takes
 * everything down before returning. Without Wayland support it still fills in the socket path but
 * reports failure.
 */
#include "Ui/Wayland/WaylandProbe.h"

#include "Ui/Wayland/WaylandWait.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#if defined(TESSARYN_HAVE_WAYLAND)
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <wayland-client.h>
#endif

QString WaylandProbe::socketPath(const QProcessEnvironment &environment)
{
    QString name = environment.value(QStringLiteral("WAYLAND_DISPLAY"));
    // A variable that is set but empty counts as unset.
    if (name.isEmpty())
        name = QStringLiteral("wayland-0");
    // An absolute name needs no XDG_RUNTIME_DIR. A plain one does: "wayland-1" under
    // /run/user/1000 gives /run/user/1000/wayland-1.
    if (QDir::isAbsolutePath(name))
        return name;
    const QString runtime = environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    if (runtime.isEmpty())
        return QString();
    return QDir(runtime).filePath(name);
}

#if defined(TESSARYN_HAVE_WAYLAND)
namespace {

struct Search
{
    const char *interfaceName;
    quint32 version = 0;
};

void global(void *data, wl_registry *, uint32_t, const char *interface, uint32_t version)
{
    auto *search = static_cast<Search *>(data);
    // An interface announced more than once keeps its highest version; 0 is left to mean that it
    // was not seen, which find() relies on.
    if (interface && std::strcmp(interface, search->interfaceName) == 0)
        search->version = std::max(search->version, quint32(version));
}

void globalRemoved(void *, wl_registry *, uint32_t) { }

const wl_registry_listener RegistryListener = {global, globalRemoved};

// A connected socket to the compositor, or -1. Connecting to a local socket does not wait for
// the compositor to accept; a full backlog (a compositor that stopped taking connections, where
// Qt's own connect would wait for ever) sets `silent`.
int connectTo(const QString &path, bool *silent)
{
    const QByteArray encoded = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The `>=` keeps one byte for the terminating null, which the zeroed address already holds: a
    // 108-byte sun_path takes a path of at most 107 bytes. An empty path ends here too, with
    // `silent` untouched.
    if (encoded.isEmpty() || size_t(encoded.size()) >= sizeof(address.sun_path))
        return -1;
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    // errno is read before close(), which may overwrite it. On a non-blocking local socket EAGAIN
    // means the backlog is full.
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0) {
        *silent = errno == EAGAIN;
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

WaylandProbe::Answer WaylandProbe::find(const QProcessEnvironment &environment, const char *interfaceName,
                                        int timeoutMs)
{
    Answer answer;
    answer.socket = socketPath(environment);
    bool silent = false;
    const int fd = connectTo(answer.socket, &silent);
    if (fd < 0) {
        // Other connection failures keep the Answer's initial outcome, unreachable.
        if (silent)
            answer.outcome = Outcome::noAnswer;
        return answer;
    }
    // Takes the socket; disconnecting closes it.
    wl_display *display = wl_display_connect_to_fd(fd);
    if (!display) {
        ::close(fd);
        answer.outcome = Outcome::failed;
        return answer;
    }
    wl_event_queue *queue = wl_display_create_queue(display);
    auto *wrapper = static_cast<wl_display *>(wl_proxy_create_wrapper(display));
    Search search{interfaceName};
    wl_registry *registry = nullptr;
    if (queue && wrapper) {
        wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(wrapper), queue);
        registry = wl_display_get_registry(wrapper);
    }
    if (wrapper)
        wl_proxy_wrapper_destroy(wrapper);
    if (registry) {
        wl_registry_add_listener(registry, &RegistryListener, &search);
        // Every global is announced before the answer to a sync sent after asking for them.
        if (WaylandWait::roundtrip(display, queue, timeoutMs))
            answer.outcome = search.version > 0 ? Outcome::offered : Outcome::notOffered;
        else
            answer.outcome = wl_display_get_error(display) ? Outcome::failed : Outcome::noAnswer;
        // Announcements that came before a time-out count here too, so the version can be non-zero
        // although the outcome is noAnswer; the outcome has to be read first.
        answer.version = search.version;
        wl_registry_destroy(registry);
    } else {
        answer.outcome = Outcome::failed;
    }
    // The queue goes after the registry attached to it and before the display it belongs to.
    if (queue)
        wl_event_queue_destroy(queue);
    wl_display_disconnect(display);
    return answer;
}
#else
WaylandProbe::Answer WaylandProbe::find(const QProcessEnvironment &environment, const char *, int)
{
    Answer answer;
    answer.socket = socketPath(environment);
    answer.outcome = Outcome::failed;
    return answer;
}
#endif
