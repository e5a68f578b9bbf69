#pragma once

#include "Platform/HapticFeedback.h"

#include <QtCore/QList>

// Records every pattern performed, for tests and the control server's state.
class SimulatedHapticFeedback final : public HapticFeedback
{
public:
    SimulatedHapticFeedback() = default;

    void perform(HapticPattern pattern) override { m_performed.append(pattern); }
    bool isAvailable() const override { return m_available; }
    // A machine without the hardware, as a scenario or test sets it.
    void setAvailable(bool available) { m_available = available; }

    const QList<HapticPattern> &performed() const { return m_performed; }
    void clear() { m_performed.clear(); }

private:
    QList<HapticPattern> m_performed;
    bool m_available = true;
};
