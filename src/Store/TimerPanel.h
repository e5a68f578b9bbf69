#pragma once

#include "Models/ActivityModels.h"

#include <QtCore/QObject>

// What the timer tab reads and the commands it sends: the countdown record, the revision of the
// wall clock it counts against, and starting, pausing, resuming and cancelling a run. The store
// answers for the running application; a test answers with plain values.
class TimerPanel : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TimerPanel)
public:
    ~TimerPanel() override = default;

    // --- Published
    virtual const TimerState &state() const = 0;
    // Raised whenever the wall clock may have jumped, so a countdown restarts from its end date.
    virtual quint64 clockRevision() const = 0;

    // --- Commands
    // A countdown of more than 0 seconds and at most a year, replacing any other.
    virtual void start(double seconds) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void cancel() = 0;

Q_SIGNALS:
    // Before any published value changes; a new clock revision comes with no signal of its own.
    void objectWillChange();
    void timerChanged(const TimerState &timer);

protected:
    explicit TimerPanel(QObject *parent) : QObject(parent) { }
};
