#pragma once

#include "Models/MediaState.h"
#include "Base/Scheduler.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include <functional>
#include <optional>

class Clock;
class MivoPlaybackClock;
struct MivoHUD;

// The now-playing engine: reads what the system plays through a chain of readers and publishes
// it as one MediaState. The playback clock carries the position between snapshots, so a change
// of elapsed time alone publishes nothing.
class MediaController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MediaController)
public:
    // `clock` and `scheduler` must outlive the controller.
    MediaController(const Clock &clock, Scheduler &scheduler, QObject *parent = nullptr);
    ~MediaController() override;

    const MediaState &state() const { return m_state; }
    MivoPlaybackClock &playback() const { return *m_playback; }
    // The user-facing error; a write publishes only a different value.
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    std::optional<QString> lastError() const { return m_errorMessage; }
    void setLastError(const std::optional<QString> &message);

    // "system", "music" or "spotify". A different value starts over with an empty state.
    QString preferredSource() const { return m_preferredSource; }
    void setPreferredSource(const QString &source);

    // (Re)starts reading: private interfaces allowed, player scripts allowed.
    void start(bool privateAPIs, bool appleScript);
    // Stops every timer, read and helper, and clears the state and the error.
    void stop();
    // A refresh the user asked for; only while running.
    void refreshFromUser();
    bool isRunning() const { return m_running; }

    // Set by the store; this controller never invokes it.
    std::function<void(const MivoHUD &)> onHUD;

Q_SIGNALS:
    void objectWillChange();
    void stateChanged(const MediaState &state);
    void errorMessageChanged(const std::optional<QString> &errorMessage);

private:
    friend class MediaControllerTestAccess;

    // The readers, in the order the chain tries them.
    enum class Backend { remote, adapter, script };

    void refresh();
    // Feeds the playback clock, then publishes the snapshot unless only its elapsed time moved.
    void apply(MediaState next, Backend backend, double rate);
    void clearState();
    // Keeps the poll timer at the cadence that fits the state: 4 s while media is available, else 15 s.
    void reconcileTimers();

    Scheduler &m_scheduler;
    MediaState m_state;
    std::optional<QString> m_errorMessage;
    MivoPlaybackClock *m_playback;
    QString m_preferredSource = QStringLiteral("system");
    std::optional<Backend> m_backend;
    bool m_running = false;
    bool m_privateAPIs = false;
    bool m_scriptEnabled = false;
    QUuid m_generation = QUuid::createUuid();
    bool m_refreshing = false;
    bool m_refreshAgain = false;
    ScheduledTask m_pollTimer;
    Scheduler::Duration m_pollInterval{0};
    ScheduledTask m_delayedRefresh;
};
