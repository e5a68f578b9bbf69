#pragma once

#include "Models/SystemState.h"

class PowerSources;
class SystemAudioEvidence;
class SystemReadHost;

// The battery part of the system snapshot: the internal battery's level and charging, and what
// powers the machine, from the power sources.
class SystemBattery final
{
public:
    // `power` may be null; it, `evidence` and `host` must outlive the reader.
    SystemBattery(PowerSources *power, SystemAudioEvidence &evidence, SystemReadHost &host)
        : m_power(power),
          m_evidence(evidence),
          m_host(host)
    {
    }

    void read(SystemState &next);

private:
    PowerSources *m_power;
    SystemAudioEvidence &m_evidence;
    SystemReadHost &m_host;
};
