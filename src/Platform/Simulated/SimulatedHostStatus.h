#pragma once

#include "Platform/HostStatus.h"

// The simulated host: every service is an in-memory stand-in, always live.
class SimulatedHostStatus final : public HostStatus
{
public:
    QString host() const override { return QStringLiteral("simulated"); }
    QList<HostService> services() const override { return {}; }
    // It stands in for a system whose lock, brightness and accessory batteries are private;
    // tests of a host without such interfaces switch that off.
    bool hasPrivateIntegrations() const override { return privateIntegrations; }

    bool privateIntegrations = true;
};
