#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

// Which host serves the platform interfaces and which of its services are live at this moment,
// so a tester can tell real data from stand-ins.
struct HostService
{
    // The interface's name as the Platform record calls it ("nowPlaying", "session").
    QString name;
    // What serves it ("mpris", "logind", "screensaver", "simulated", "none").
    QString backend;
    // The backend's peer is reachable now.
    bool live = false;
    // A short fact about the peer (the chosen player's bus name), empty when there is none.
    QString detail;
    bool operator==(const HostService &) const = default;
};

class HostStatus
{
public:
    virtual ~HostStatus() = default;
    // "simulated" or "linux".
    virtual QString host() const = 0;
    virtual QList<HostService> services() const = 0;
    // Whether some of the host's services are undocumented system interfaces, which the
    // private-integrations switch governs; where none are, the features behind the switch read
    // public services and do not depend on it.
    virtual bool hasPrivateIntegrations() const = 0;
};
