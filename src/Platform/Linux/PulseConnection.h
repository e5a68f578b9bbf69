#pragma once

#include "Base/Scheduler.h"
#include "Platform/Linux/PulseSink.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <atomic>
#include <chrono>
#include <map>
#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>

// The connection to the sound server (PulseAudio, or PipeWire's server of the same protocol),
// with the server's outputs and default output kept as values on the main thread.
//
// The library's own threaded loop runs the connection. An outside loop bridged to Qt's would
// have to decode the private clock flag the library stores in the time values it hands to a
// loop; the threaded loop needs nothing of the sort, and it lets audio frames arrive off the main
// thread, where the level meter is made to work. Every answer is copied into values on the
// server thread and posted to the main thread, so only requests take the loop's lock.
//
// The server may be missing or go away: the connection then tries again every three seconds,
// never starts a server of its own, and reports each loss and each fresh start in `epoch`.
//
// Nothing here waits for the server. The first answers arrive like every later one; a reader that
// asks before the event loop has run takes them in with takeFirstAnswers() once they are there,
// so the first reads at launch still see the outputs of a server that answered meanwhile.
class PulseConnection final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PulseConnection)
public:
    static constexpr std::chrono::milliseconds RetryInterval{3000};

    // `server` as PULSE_SERVER writes it; empty: the library looks for the user's server.
    // `scheduler` must outlive the connection.
    PulseConnection(const QString &server, Scheduler &scheduler, QObject *parent = nullptr);
    ~PulseConnection() override;

    // Connected, with the outputs and the default output read.
    bool isReady() const { return m_ready; }
    // Applies the first attempt's answers at once when the server has given them and they are
    // still queued for the event loop; never waits. Main thread.
    void takeFirstAnswers();
    // The server tells of changes; false while connected means they must be asked for.
    bool isSubscribed() const { return m_subscribed; }
    // Moves when the connection becomes ready and when it is lost.
    quint64 epoch() const { return m_epoch; }
    // The server's name and version ("pulseaudio 16.1"), empty while not connected.
    QString serverName() const { return m_serverName; }

    const std::map<quint32, PulseSink> &sinks() const { return m_sinks; }
    const PulseSink *sink(quint32 index) const;
    const PulseSink *defaultSink() const;

    // Requests; false when the request could not be sent. The kept values take the requested
    // ones at once, and the server's own word replaces them once it has answered every request.
    bool setDefaultSink(const PulseSink &sink);
    bool setSinkVolume(quint32 index, const pa_cvolume &volume);
    bool setSinkMute(quint32 index, bool muted);
    // Without change reports, asks for everything again (at most once a second).
    void refreshUnsubscribed();

    // The loop's lock, for requests from the main thread; never taken on the server thread.
    class Lock
    {
    public:
        explicit Lock(const PulseConnection &connection);
        ~Lock();
        Lock(const Lock &) = delete;
        Lock &operator=(const Lock &) = delete;

    private:
        pa_threaded_mainloop *m_loop;
    };
    // The current context, null while not connected; used under Lock only.
    pa_context *context() const { return m_context; }

Q_SIGNALS:
    // Something kept here moved (an output, the default, the connection).
    void changed();

private:
    enum class WriteKind { defaultSink, volume, mute };
    struct PendingWrite
    {
        WriteKind kind = WriteKind::volume;
        quint32 index = 0;
    };

    // Server thread.
    static void stateCallback(pa_context *context, void *self);
    static void subscribeCallback(pa_context *context, pa_subscription_event_type_t event, quint32 index, void *self);
    static void subscribedCallback(pa_context *context, int success, void *self);
    static void serverInfoCallback(pa_context *context, const pa_server_info *info, void *self);
    static void sinkListCallback(pa_context *context, const pa_sink_info *info, int eol, void *self);
    static void sinkCallback(pa_context *context, const pa_sink_info *info, int eol, void *self);
    static void writeCallback(pa_context *context, int success, void *self);
    // The first connection attempt has its answer (the server's state, or its failure).
    void settleFirstAttempt();
    // Runs fn on the main thread unless the connection it came from has been replaced meanwhile.
    template<class Fn> void post(Fn &&fn);
    void requestEverything();

    // Main thread.
    void connectToServer();
    // The next attempt, RetryInterval from now.
    void retryLater();
    void dropContext();
    void lost(quint64 attempt);
    void serverInfoArrived(const QString &defaultSink, const QString &serverName);
    void sinkArrived(const PulseSink &sink);
    void sinkListed(const PulseSink &sink);
    void sinkListEnded();
    void sinkRemoved(quint32 index);
    void subscribed(bool success);
    void writeAnswered();
    bool pending(WriteKind kind, quint32 index) const;
    template<class Request> bool submit(WriteKind kind, quint32 index, Request &&request);

    QByteArray m_server;
    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    // Written under the lock on the main thread, read by the callbacks under the lock.
    quint64 m_attempt = 0;
    Scheduler &m_scheduler;
    // Runs while the next attempt waits.
    ScheduledTask m_retry;
    // Server thread, under the lock: what the first attempt has read so far.
    bool m_firstServerInfo = false;
    bool m_firstSinkList = false;
    // Set on the server thread once the first attempt's answers are all posted.
    std::atomic_bool m_firstSettled = false;
    // Main thread: the first answers were taken in ahead of the event loop.
    bool m_firstTaken = false;

    bool m_ready = false;
    bool m_subscribed = false;
    bool m_serverInfoRead = false;
    bool m_sinksListed = false;
    quint64 m_epoch = 0;
    QString m_serverName;
    QString m_defaultSink;
    std::map<quint32, PulseSink> m_sinks;
    std::map<quint32, PulseSink> m_listing;
    QList<PendingWrite> m_pending;
    QElapsedTimer m_lastRefresh;
};
