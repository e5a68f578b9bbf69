#pragma once

#include "Platform/HostStatus.h"

// The simulated host: every service is an in-memory stand-in, always live.
class SimulatedHostStatus final : public HostStatus
{
public:
    QString host() const override { return QStringLiteral("simulated"); }
    QList<HostService> services() const override { return {}; }
};
