#pragma once

#include "Store/TimerPanel.h"

class ActivityTimer;

// The timer panel of the running application: the activity timer's record and commands.
class StoreTimerPanel final : public TimerPanel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StoreTimerPanel)
public:
    // The timer must outlive the panel.
    explicit StoreTimerPanel(ActivityTimer &timer, QObject *parent = nullptr);

    const TimerState &state() const override;
    quint64 clockRevision() const override;

    void start(double seconds) override;
    void pause() override;
    void resume() override;
    void cancel() override;

private:
    ActivityTimer &m_timer;
};
