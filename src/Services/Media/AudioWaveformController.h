#pragma once

#include "Base/BundleInfo.h"
#include "Base/Scheduler.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include <functional>
#include <memory>
#include <optional>

class AudioCapture;
class Clock;
class WaveformCaptureSession;

// Turns the sound the machine plays into eight live level bars for the playback indicator: it
// runs an audio-only capture of the main display, copies the receiver's level bins every
// 50 ms while the capture runs, and publishes the levels, whether fresh ones arrive, one status
// sentence and the last error. Only levels are kept; no audio is stored. Main thread only; a
// capture attempt carries a generation, and work of an older one publishes nothing.
class AudioWaveformController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AudioWaveformController)
public:
    // The capture service may be null (no capture on this host); with the clock, scheduler and
    // bundle it must outlive the controller.
    AudioWaveformController(const Clock &clock, Scheduler &scheduler, AudioCapture *capture, BundleInfo bundle,
                            QObject *parent = nullptr);
    ~AudioWaveformController() override;

    static constexpr int LevelCount = 8;
    static constexpr Scheduler::Duration MeterInterval{50};

    // Eight levels from 0 to 1, oldest bin first.
    const QList<double> &levels() const { return m_levels; }
    bool available() const { return m_available; }
    QString status() const { return m_status; }
    std::optional<QString> lastError() const { return m_lastError; }
    quint64 startAttempts() const { return m_startAttempts; }
    bool hasSession() const { return m_session != nullptr; }
    bool isStarting() const { return m_starting; }
    bool isMetering() const { return m_meter.isActive(); }

    // Starts a capture when access is granted; otherwise says what is needed. Does nothing but
    // count the call while a capture runs or starts.
    void start();
    // Asks for capture access when it is not known yet, then starts.
    void requestAccessAndStart();
    // Ends any capture and clears the levels.
    void stop();
    // Whether something plays (true until told otherwise). While nothing plays the capture is
    // held: the monitor is not read and no meter runs, the levels rest at zero, and the capture
    // starts again when playback does.
    void setPlaying(bool playing);
    bool isPlaying() const { return m_playing; }
    bool isHeld() const { return m_held; }

    static QString offText();
    static QString accessText();

Q_SIGNALS:
    void objectWillChange();
    void levelsChanged(const QList<double> &levels);
    void availableChanged(bool available);
    void statusChanged(const QString &status);
    void lastErrorChanged(const std::optional<QString> &lastError);

private:
    friend class AudioWaveformControllerTestAccess;

    bool hasAccess() const;
    bool hasUsageDescription();
    void beginCapture();
    void hold();
    void displaysArrived(const QUuid &generation, const std::variant<QList<quint32>, QString> &displays);
    void streamStarted(const QUuid &generation, const std::shared_ptr<WaveformCaptureSession> &session,
                       const std::optional<QString> &error);
    void fail(const QString &error);
    // The capture has something to measure again: a start that failed for want of it is retried.
    void sourceAvailable();
    void tick(const QUuid &generation);
    // Runs fn once every teardown started so far has ended.
    void afterTeardowns(std::function<void()> fn);
    void tearDown(std::shared_ptr<WaveformCaptureSession> session);
    void clearLevels();
    void showAccessText();
    void setStatus(const QString &status);
    void setLastError(const std::optional<QString> &error);

    const Clock &m_clock;
    Scheduler &m_scheduler;
    AudioCapture *m_capture;
    BundleInfo m_bundle;
    QList<double> m_levels = QList<double>(LevelCount, 0.0);
    bool m_available = false;
    QString m_status = offText();
    std::optional<QString> m_lastError;
    std::shared_ptr<WaveformCaptureSession> m_session;
    bool m_starting = false;
    bool m_playing = true;
    // Started, but waiting for playback before capturing.
    bool m_held = false;
    // A start failed with access granted (no server, no output to measure): the capture is still
    // wanted and starts again once a source is available.
    bool m_awaitingSource = false;
    ScheduledTask m_meter;
    QUuid m_generation = QUuid::createUuid();
    double m_lastPermissionCheck = 0;
    quint64 m_startAttempts = 0;
    int m_teardowns = 0;
    QList<std::function<void()>> m_afterTeardowns;
};
