#pragma once

#include "Platform/NowPlayingFramework.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>

#include <functional>

class Scheduler;
class SimulationScenario;

// An in-memory now-playing framework with one simulated player behind it. It starts loaded,
// with every entry point, and with nothing playing. Info and command lists are held under the
// framework's key names ("kMRMediaRemoteNowPlayingInfoTitle"); each answer translates them
// through the exported constants, as the real keys would come out of the framework.
// Asynchronous answers and notifications arrive through the scheduler, after the call returns.
class SimulatedNowPlaying final : public NowPlayingFramework
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SimulatedNowPlaying)
public:
    // Everything a scenario can set.
    struct Configuration
    {
        bool loaded = true;
        // The now-playing request class, through which the current player is identified.
        bool requestClass = true;
        // The reflective local item, the asynchronous request and the three query functions.
        bool localItem = true;
        bool request = true;
        bool queries = true;
        bool sendCommandEntry = true;
        bool setElapsedTimeEntry = true;
        bool registrationEntries = true;
        // Exported constants: framework name to the text it holds.
        QHash<QString, QString> constants;
        std::optional<QString> bundleID;
        std::optional<qint32> pid;
        bool isPlaying = false;
        // Keyed by framework names; none when nothing plays.
        std::optional<QVariantMap> info;
        QVariantList supportedCommands;
        bool acceptsCommands = true;
        // Seconds before an asynchronous answer.
        double answerDelay = 0;
        std::optional<RequestError> requestError;

        bool operator==(const Configuration &) const = default;
    };

    struct SentCommand
    {
        qint32 command = 0;
        QVariantMap options;
        bool operator==(const SentCommand &) const = default;
    };

    // The framework's error domain and its access-refusal code.
    static QString errorDomain() { return QStringLiteral("kMRMediaRemoteFrameworkErrorDomain"); }
    static constexpr qint64 DeniedCode = 3;
    // Prefix of every info key name.
    static QString infoPrefix() { return QStringLiteral("kMRMediaRemoteNowPlayingInfo"); }

    // `now` gives the wall time stamped on elapsed-time samples.
    SimulatedNowPlaying(Scheduler &scheduler, std::function<QDateTime()> now, QObject *parent = nullptr);

    bool isLoaded() const override { return m_config.loaded; }
    Entries entries() const override;
    std::optional<QString> constant(const QString &name) const override;
    bool hasRequestClass() const override;
    bool hasLocalItemMethod() const override { return hasRequestClass() && m_config.localItem; }
    bool hasRequestMethod() const override { return hasRequestClass() && m_config.request; }
    std::optional<QVariantMap> localNowPlayingInfo() override;
    QVariantList localSupportedCommands() override;
    std::optional<QString> localPlayerBundleIdentifier() override;
    bool requestNowPlayingInfo(RequestCallback done) override;
    void getNowPlayingInfo(InfoCallback done) override;
    void getNowPlayingApplicationPID(std::function<void(qint32 pid)> done) override;
    void getNowPlayingApplicationIsPlaying(std::function<void(bool playing)> done) override;
    bool sendCommand(qint32 command, const QVariantMap &options) override;
    void setElapsedTime(double seconds) override;
    void registerForNotifications() override;
    void unregisterForNotifications() override;

    const Configuration &configuration() const { return m_config; }
    // Replaces the configuration and, while registered, posts the notifications of what changed:
    // info, application (bundle or process), playing flag, supported commands (playback queue).
    void setConfiguration(Configuration configuration);

    const QList<SentCommand> &sentCommands() const { return m_sentCommands; }
    // A command the packaged adapter carried out on the player, as its arguments after the
    // source ("--toggle", "--seek" "42.0" "--item" "A1", ...). The player acts on toggle, seek
    // and rate; every command is recorded.
    void adapterCommand(const QStringList &arguments);
    const QList<QStringList> &adapterCommands() const { return m_adapterCommands; }
    const QList<double> &elapsedTimeWrites() const { return m_elapsedTimeWrites; }
    bool isRegistered() const { return m_registered; }
    // Reflective reads so far (local item, commands, player), for tests of what a check touches.
    int reflectiveReads() const { return m_reflectiveReads; }

    // The key the framework really uses for a name: its exported constant, else the name.
    QString realKey(const QString &name) const;

    // Registers the "nowPlaying" member (see docs/simulation.md).
    void registerScenarioMember(SimulationScenario &scenario);

Q_SIGNALS:
    // What plays changed (source, info, playing flag or commands), whether or not the framework
    // is loaded: other readers of the player, such as the adapter, follow it.
    void playerChanged();

private:
    QVariantMap translated(const QVariantMap &info) const;
    void later(std::function<void()> fn);
    void post(const QString &name);
    // Pauses or resumes the player, keeping its position.
    void togglePlayback(Configuration &next) const;
    // Elapsed time now, extrapolated from the last sample while playing.
    double currentElapsed() const;

    Scheduler &m_scheduler;
    std::function<QDateTime()> m_now;
    Configuration m_config;
    QList<SentCommand> m_sentCommands;
    QList<double> m_elapsedTimeWrites;
    QList<QStringList> m_adapterCommands;
    bool m_registered = false;
    int m_reflectiveReads = 0;
};
