/*
 * Keeps the server's sinks and default sink as main-thread values, fed by callbacks on the
 * library's loop thread. A context that becomes ready subscribes to changes and requests the
 * server information and the sink list; answers are copied, posted with the number of their
 * attempt, and applied if that attempt still stands. Both answers together make the connection
 * ready. Writes change the kept values at once and wait in m_pending, in the order sent, until
 * they are answered and the server's values are read again. A loss empties everything and
 * schedules the next attempt.
 */
#include "Platform/Linux/PulseConnection.h"

#include <QtCore/QCoreApplication>

#include <algorithm>
#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/operation.h>
#include <pulse/proplist.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>

namespace {

// An operation whose answer comes through its callback; a request that could not be sent is null.
bool released(pa_operation *operation)
{
    if (!operation)
        return false;
    // Gives back this side's reference only; the library holds its own until the answer comes, so
    // the callback still runs.
    pa_operation_unref(operation);
    return true;
}

PulseConnection *connectionOf(void *self) { return static_cast<PulseConnection *>(self); }

} // namespace

PulseConnection::Lock::Lock(const PulseConnection &connection) : m_loop(connection.m_loop)
{
    if (m_loop)
        pa_threaded_mainloop_lock(m_loop);
}

PulseConnection::Lock::~Lock()
{
    if (m_loop)
        pa_threaded_mainloop_unlock(m_loop);
}

PulseConnection::PulseConnection(const QString &server, Scheduler &scheduler, QObject *parent)
    : QObject(parent),
      m_server(server.toUtf8()),
      m_scheduler(scheduler)
{
    m_loop = pa_threaded_mainloop_new();
    if (!m_loop)
        return;
    pa_threaded_mainloop_set_name(m_loop, "tessaryn-sound");
    if (pa_threaded_mainloop_start(m_loop) < 0) {
        // With m_loop null again, Lock and the destructor pass over it, and the object stays not
        // ready, with no attempt scheduled.
        pa_threaded_mainloop_free(m_loop);
        m_loop = nullptr;
        return;
    }
    connectToServer();
}

// The release pairs with the acquire in takeFirstAnswers(): a main thread that reads true also
// finds the answers posted before it. Callbacks therefore post first and settle after.
void PulseConnection::settleFirstAttempt() { m_firstSettled.store(true, std::memory_order_release); }

void PulseConnection::takeFirstAnswers()
{
    // A local server answers within milliseconds, long before the program's first reads; taking
    // its answers then spares the first reads an absent server (and a HUD a moment later when
    // the outputs arrive). A server still silent is not waited for.
    if (m_firstTaken || !m_firstSettled.load(std::memory_order_acquire))
        return;
    // Set before the events are sent, because applying them emits changed(), whose listeners may
    // come back here. It stays set, so answers of later attempts wait for the event loop.
    m_firstTaken = true;
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

PulseConnection::~PulseConnection()
{
    m_retry.cancel();
    if (!m_loop)
        return;
    {
        // The lock must be released before the loop is stopped: stopping waits for the server
        // thread to end, and that thread needs the lock to finish its turn.
        Lock lock(*this);
        dropContext();
    }
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
}

// The pointer leads into m_sinks, which a finished listing replaces as a whole, so it must not be
// kept past a return to the event loop.
const PulseSink *PulseConnection::sink(quint32 index) const
{
    const auto found = m_sinks.find(index);
    return found == m_sinks.end() ? nullptr : &found->second;
}

// The server gives its default by name, hence the search. The result is also null when that name
// is not among the kept sinks, as after the sink's removal and before the next server information.
const PulseSink *PulseConnection::defaultSink() const
{
    if (m_defaultSink.isEmpty())
        return nullptr;
    for (const auto &[index, sink] : m_sinks) {
        if (sink.name == m_defaultSink)
            return &sink;
    }
    return nullptr;
}

// --- Connection

void PulseConnection::connectToServer()
{
    // Held throughout, so the server thread cannot run a callback on a context that is only half
    // set up.
    Lock lock(*this);
    dropContext();
    ++m_attempt;
    pa_proplist *properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Tessaryn");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "tessaryn");
    m_context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_loop), "Tessaryn", properties);
    pa_proplist_free(properties);
    if (!m_context) {
        settleFirstAttempt();
        retryLater();
        return;
    }
    pa_context_set_state_callback(m_context, &PulseConnection::stateCallback, this);
    pa_context_set_subscribe_callback(m_context, &PulseConnection::subscribeCallback, this);
    // Never start a server: one that outlives this program is not this program's to leave behind.
    if (pa_context_connect(m_context, m_server.isEmpty() ? nullptr : m_server.constData(), PA_CONTEXT_NOAUTOSPAWN,
                           nullptr)
        < 0) {
        dropContext();
        settleFirstAttempt();
        retryLater();
    }
}

// Under the lock.
void PulseConnection::dropContext()
{
    if (!m_context)
        return;
    // No callback of this context runs after this: they run under the lock, and are cleared here.
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
    // Disconnecting moves the context to its terminated state. With the state callback already
    // cleared, that does not come back as a loss.
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
}

// The attempt's number is read at the call, under the lock, and compared when fn runs. If attempt
// 1 queues a sink and lost() then moves m_attempt to 2, the sink is discarded instead of landing
// in the emptied values. What fn needs from the library must be captured as a copy, since it runs
// after the callback has returned.
template<class Fn> void PulseConnection::post(Fn &&fn)
{
    QMetaObject::invokeMethod(
        this,
        [this, attempt = m_attempt, fn = std::forward<Fn>(fn)]() mutable {
            if (attempt == m_attempt)
                fn();
        },
        Qt::QueuedConnection);
}

void PulseConnection::stateCallback(pa_context *context, void *self)
{
    PulseConnection *connection = connectionOf(self);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        // Subscribed before anything is read: a change made between the reading and the
        // subscription would otherwise go unreported.
        released(pa_context_subscribe(context,
                                      pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER),
                                      &PulseConnection::subscribedCallback, self));
        connection->requestEverything();
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        // Posted rather than handled here, since the kept values belong to the main thread and
        // lost() takes the lock, which this thread must not do.
        connection->post([connection, attempt = connection->m_attempt] { connection->lost(attempt); });
        connection->settleFirstAttempt();
        break;
    default:
        break;
    }
}

// Server thread, or the main thread under the lock.
void PulseConnection::requestEverything()
{
    released(pa_context_get_server_info(m_context, &PulseConnection::serverInfoCallback, this));
    released(pa_context_get_sink_info_list(m_context, &PulseConnection::sinkListCallback, this));
}

void PulseConnection::lost(quint64 attempt)
{
    if (attempt != m_attempt)
        return;
    {
        // The block lets go of the lock before changed() goes out, so listeners do not hold up the
        // server thread.
        Lock lock(*this);
        dropContext();
        // Answers still queued from the lost connection are dropped.
        ++m_attempt;
    }
    // A retry that fails with nothing known changes nothing for readers, so an absent server does
    // not cause a signal at every attempt.
    const bool wasKnown = m_ready || !m_sinks.empty();
    m_ready = false;
    m_subscribed = false;
    m_serverInfoRead = false;
    m_sinksListed = false;
    m_serverName.clear();
    m_defaultSink.clear();
    m_sinks.clear();
    m_listing.clear();
    m_pending.clear();
    if (wasKnown) {
        ++m_epoch;
        Q_EMIT changed();
    }
    retryLater();
}

void PulseConnection::retryLater()
{
    m_retry = m_scheduler.after(RetryInterval, [this] { connectToServer(); });
}

// --- Answers

void PulseConnection::subscribedCallback(pa_context *, int success, void *self)
{
    PulseConnection *connection = connectionOf(self);
    connection->post([connection, success] { connection->subscribed(success != 0); });
}

void PulseConnection::subscribed(bool success)
{
    if (m_subscribed == success)
        return;
    m_subscribed = success;
    // Before the connection is ready the flag is only kept; the signal sent on becoming ready
    // covers it.
    if (m_ready)
        Q_EMIT changed();
}

void PulseConnection::subscribeCallback(pa_context *context, pa_subscription_event_type_t event, quint32 index,
                                        void *self)
{
    // One event value packs what it concerns and what happened to it. For a removal the index is
    // enough; a new or changed sink has to be read.
    const auto facility = event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const auto type = event & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    PulseConnection *connection = connectionOf(self);
    if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
        released(pa_context_get_server_info(context, &PulseConnection::serverInfoCallback, self));
    } else if (facility == PA_SUBSCRIPTION_EVENT_SINK) {
        if (type == PA_SUBSCRIPTION_EVENT_REMOVE)
            connection->post([connection, index] { connection->sinkRemoved(index); });
        else
            released(pa_context_get_sink_info_by_index(context, index, &PulseConnection::sinkCallback, self));
    }
}

void PulseConnection::serverInfoCallback(pa_context *, const pa_server_info *info, void *self)
{
    if (!info)
        return;
    PulseConnection *connection = connectionOf(self);
    // The library's strings last only for this callback, so bounded copies are made before
    // posting.
    const QString defaultSink = PulseSinks::boundedText(info->default_sink_name, 512);
    QString server = PulseSinks::boundedText(info->server_name, 64);
    const QString version = PulseSinks::boundedText(info->server_version, 64);
    if (!version.isEmpty())
        server += u' ' + version;
    connection->post([connection, defaultSink, server] { connection->serverInfoArrived(defaultSink, server); });
    connection->m_firstServerInfo = true;
    // Either answer may come second, so both callbacks make this test after posting. The flags
    // stay true for later attempts, where settling again changes nothing.
    if (connection->m_firstSinkList)
        connection->settleFirstAttempt();
}

// Called once for each sink with eol 0, then once more without a sink to mark the end.
void PulseConnection::sinkListCallback(pa_context *, const pa_sink_info *info, int eol, void *self)
{
    PulseConnection *connection = connectionOf(self);
    // A failed listing ends too: what arrived stands, and change reports fill in the rest.
    if (eol != 0 || !info) {
        connection->post([connection] { connection->sinkListEnded(); });
        connection->m_firstSinkList = true;
        if (connection->m_firstServerInfo)
            connection->settleFirstAttempt();
        return;
    }
    const PulseSink sink = PulseSinks::read(*info);
    connection->post([connection, sink] { connection->sinkListed(sink); });
}

void PulseConnection::sinkCallback(pa_context *, const pa_sink_info *info, int eol, void *self)
{
    // The end of the answer, or a sink that went away before it was read (its removal follows).
    if (eol != 0 || !info)
        return;
    PulseConnection *connection = connectionOf(self);
    const PulseSink sink = PulseSinks::read(*info);
    connection->post([connection, sink] { connection->sinkArrived(sink); });
}

void PulseConnection::serverInfoArrived(const QString &defaultSink, const QString &serverName)
{
    m_serverName = serverName;
    // A default asked for and not yet answered stands until the server has answered.
    if (!pending(WriteKind::defaultSink, 0))
        m_defaultSink = defaultSink;
    m_serverInfoRead = true;
    if (!m_ready && m_serverInfoRead && m_sinksListed) {
        m_ready = true;
        ++m_epoch;
    }
    if (m_ready)
        Q_EMIT changed();
}

// Gathered apart from m_sinks, so readers keep the previous full set until the listing ends.
void PulseConnection::sinkListed(const PulseSink &sink) { m_listing[sink.index] = sink; }

void PulseConnection::sinkListEnded()
{
    std::map<quint32, PulseSink> listed = std::exchange(m_listing, {});
    for (auto &[index, sink] : listed) {
        // The loop variable hides the method of the same name, hence this->. With only a volume
        // write to sink 3 unanswered, sink 3 keeps its requested volume and takes its mute from
        // the listing.
        if (const PulseSink *kept = this->sink(index)) {
            if (pending(WriteKind::volume, index))
                sink.volume = kept->volume;
            if (pending(WriteKind::mute, index))
                sink.muted = kept->muted;
        }
    }
    // Sinks missing from the listing disappear with the old map; without change reports this is
    // how a removal is noticed.
    m_sinks = std::move(listed);
    m_sinksListed = true;
    if (!m_ready && m_serverInfoRead && m_sinksListed) {
        m_ready = true;
        ++m_epoch;
    }
    if (m_ready)
        Q_EMIT changed();
}

void PulseConnection::sinkArrived(const PulseSink &arrived)
{
    PulseSink sink = arrived;
    if (const PulseSink *kept = this->sink(sink.index)) {
        // Values asked for and not yet answered stand until the server has answered.
        if (pending(WriteKind::volume, sink.index))
            sink.volume = kept->volume;
        if (pending(WriteKind::mute, sink.index))
            sink.muted = kept->muted;
        // An answer that brings nothing new, as when a write is confirmed, sends no signal.
        if (*kept == sink)
            return;
    }
    m_sinks[sink.index] = sink;
    if (m_ready)
        Q_EMIT changed();
}

void PulseConnection::sinkRemoved(quint32 index)
{
    if (m_sinks.erase(index) && m_ready)
        Q_EMIT changed();
}

void PulseConnection::refreshUnsubscribed()
{
    // The first call passes because the timer has not started. After that, calls at 0, 400 and
    // 1100 ms ask at 0 and 1100.
    if (!m_ready || m_subscribed || (m_lastRefresh.isValid() && m_lastRefresh.elapsed() < 1000))
        return;
    m_lastRefresh.start();
    Lock lock(*this);
    if (m_context)
        requestEverything();
}

// --- Requests

bool PulseConnection::pending(WriteKind kind, quint32 index) const
{
    return std::any_of(m_pending.cbegin(), m_pending.cend(),
                       [kind, index](const PendingWrite &write) { return write.kind == kind && write.index == index; });
}

// The request runs within this call, so it may capture the caller's locals by reference.
template<class Request> bool PulseConnection::submit(WriteKind kind, quint32 index, Request &&request)
{
    if (!m_ready)
        return false;
    {
        Lock lock(*this);
        if (!m_context || !released(request(m_context)))
            return false;
    }
    // Appending after the lock is released is early enough: even if the answer is already in,
    // writeCallback only posts it, and the main thread is still busy here. The order must stay
    // that of sending, because writeAnswered() matches answers by position.
    m_pending.append({kind, index});
    return true;
}

bool PulseConnection::setDefaultSink(const PulseSink &sink)
{
    const QByteArray name = sink.name.toUtf8();
    if (name.isEmpty() || !submit(WriteKind::defaultSink, 0, [this, &name](pa_context *context) {
            return pa_context_set_default_sink(context, name.constData(), &PulseConnection::writeCallback, this);
        }))
        return false;
    m_defaultSink = sink.name;
    Q_EMIT changed();
    return true;
}

bool PulseConnection::setSinkVolume(quint32 index, const pa_cvolume &volume)
{
    const auto found = m_sinks.find(index);
    if (found == m_sinks.end() || !pa_cvolume_valid(&volume)
        || !submit(WriteKind::volume, index, [this, index, &volume](pa_context *context) {
               return pa_context_set_sink_volume_by_index(context, index, &volume, &PulseConnection::writeCallback,
                                                          this);
           }))
        return false;
    // submit() does not touch m_sinks, so the iterator still holds. The value is stored before the
    // signal, so listeners read the requested volume.
    found->second.volume = volume;
    Q_EMIT changed();
    return true;
}

bool PulseConnection::setSinkMute(quint32 index, bool muted)
{
    const auto found = m_sinks.find(index);
    if (found == m_sinks.end() || !submit(WriteKind::mute, index, [this, index, muted](pa_context *context) {
            return pa_context_set_sink_mute_by_index(context, index, muted ? 1 : 0, &PulseConnection::writeCallback,
                                                     this);
        }))
        return false;
    found->second.muted = muted;
    Q_EMIT changed();
    return true;
}

void PulseConnection::writeCallback(pa_context *, int, void *self)
{
    // Whether it was taken or not, the server's own word follows: the answers come in the order of
    // the requests, and once the last one is in, the values are read again.
    PulseConnection *connection = connectionOf(self);
    connection->post([connection] { connection->writeAnswered(); });
}

void PulseConnection::writeAnswered()
{
    if (m_pending.isEmpty())
        return;
    // Taken out before the search, or the write would find itself. Of three volume writes to one
    // sink, the first two answers stop below and the third reads the sink again, so older values
    // do not show in between.
    const PendingWrite done = m_pending.takeFirst();
    if (pending(done.kind, done.index))
        return;
    Lock lock(*this);
    if (!m_context)
        return;
    // If a volume is answered while a mute of the same sink still waits, the sink is read all the
    // same, and sinkArrived() keeps the requested mute.
    if (done.kind == WriteKind::defaultSink)
        released(pa_context_get_server_info(m_context, &PulseConnection::serverInfoCallback, this));
    else
        released(pa_context_get_sink_info_by_index(m_context, done.index, &PulseConnection::sinkCallback, this));
}
