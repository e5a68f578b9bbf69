#pragma once

#include <QtCore/QtGlobal>

// Whether this program may send Apple Events to another process, the way the system's privacy
// settings decide it. Called from worker threads: implementations are thread-safe. With
// `prompt` the system may ask the user, and the call waits for the answer.
class Automation
{
public:
    // The system's status codes.
    enum Status : int {
        Granted = 0,
        ProcessNotFound = -600,
        NotPermitted = -1743,
        WouldRequireConsent = -1744,
    };

    virtual ~Automation() = default;
    // Whether the host can script players at all; a host that cannot offers no player-script
    // controls. Called on the main thread.
    virtual bool canScriptPlayers() const = 0;
    virtual int determinePermission(qint32 pid, bool prompt) = 0;
};
