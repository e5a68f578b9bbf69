#pragma once

#include "Base/UniqueFd.h"

#include <QtCore/QObject>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into a signal on the main thread, so that a request to end the
// process runs the same orderly shutdown as Quit. The handler only writes the signal number to
// a pipe; everything else happens in the event loop. One instance at a time; the previous
// handlers come back when it is destroyed.
class TerminationSignals final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TerminationSignals)
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

    // False when the pipe or the handlers could not be installed.
    bool isActive() const { return m_notifier != nullptr; }

Q_SIGNALS:
    void terminationRequested(int signalNumber);

private:
    void drain();

    UniqueFd m_readEnd;
    UniqueFd m_writeEnd;
    QSocketNotifier *m_notifier = nullptr;
};
