#pragma once

#include <QtCore/QProcessEnvironment>
#include <QtCore/QString>

// Asks the Wayland compositor an environment names, on a short connection of its own, whether it
// offers a global interface. Usable before the application object exists. A compositor that is
// missing, hangs or answers nonsense costs at most the time-out and is reported as such.
namespace WaylandProbe {

enum class Outcome {
    offered,     // listed by the compositor; `version` says which
    notOffered,  // the compositor answered without it
    unreachable, // no compositor at the socket (or no socket named)
    noAnswer,    // connected (or the compositor takes no more connections), but the list did not come
                 // within the time-out
    failed,      // the connection broke or the compositor reported an error
};

struct Answer
{
    Outcome outcome = Outcome::unreachable;
    quint32 version = 0;
    // The socket asked, for messages.
    QString socket;
};

// The socket WAYLAND_DISPLAY names: an absolute path, or a name in XDG_RUNTIME_DIR ("wayland-0"
// when unset). Empty when neither gives a path.
QString socketPath(const QProcessEnvironment &environment);

Answer find(const QProcessEnvironment &environment, const char *interfaceName, int timeoutMs);

} // namespace WaylandProbe
