#pragma once

#include "Platform/HapticFeedback.h"

#include <QtCore/QList>

// Records every pattern performed, for tests and the control server's state.
class SimulatedHapticFeedback final : public HapticFeedback
{
public:
    SimulatedHapticFeedback() = default;

    void perform(HapticPattern pattern) override { m_performed.append(pattern); }
    bool isAvailable() const override { return true; }

    const QList<HapticPattern> &performed() const { return m_performed; }
    void clear() { m_performed.clear(); }

private:
    QList<HapticPattern> m_performed;
};
