#pragma once

#include <QtCore/QAbstractAnimation>
#include <QtCore/QCoreApplication>

// The Qt animations of this thread advance only when the test steps them, a frame of fixed
// length at a time: every fade shows the same frames however loaded the machine is, where the
// wall clock lets a late first frame land at a fade's end. Installed while it lives.
class SteppedAnimationClock final : public QAnimationDriver
{
public:
    explicit SteppedAnimationClock(qint64 frameMilliseconds = 16) : m_frame(frameMilliseconds) { install(); }
    ~SteppedAnimationClock() override { uninstall(); }
    SteppedAnimationClock(const SteppedAnimationClock &) = delete;
    SteppedAnimationClock &operator=(const SteppedAnimationClock &) = delete;

    // Animation time since the animations last started to run.
    qint64 elapsed() const override { return m_elapsed; }

    // One frame on for running animations, then the events pending, among them the start of
    // animations begun since: Qt starts them from a posted call.
    void step()
    {
        if (isRunning()) {
            m_elapsed += m_frame;
            advance();
        }
        QCoreApplication::processEvents();
    }

protected:
    void start() override
    {
        // Qt adds this to the animation time it had when the driver started.
        m_elapsed = 0;
        QAnimationDriver::start();
    }

private:
    qint64 m_frame;
    qint64 m_elapsed = 0;
};
