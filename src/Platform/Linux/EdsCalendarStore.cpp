#include "Platform/Linux/EdsCalendarStore.h"

#include "Base/DetachedQueue.h"
#include "Platform/Linux/EdsCalendarAuthorization.h"
#include "Platform/Linux/EdsCalendarEvents.h"
#include "Platform/Linux/EdsCalendarJobs.h"
#include "Platform/Linux/EdsCalendarRead.h"
#include "Platform/Linux/EdsDeadline.h"
#include "Platform/Linux/EdsGLib.h"
#include "Platform/Linux/LinuxBus.h"
#include "Platform/Linux/Recurrence/EdsReadShortfalls.h"

#include <QtCore/QHash>
#include <QtCore/QTimer>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

// What the watch could not set up is tried again after this long, twice as long each time up to
// the last: a backend that is still coming up is watched soon, a broken one costs little.
constexpr guint EdsWatchRetryFirstSeconds = 2;
constexpr guint EdsWatchRetryLastSeconds = 60;

QString edsSourceText(const char *utf8) { return EdsCalendarEvents::text(utf8, 512); }

// The user's own addresses: those of the mail identities the registry knows.
QSet<QString> edsUserAddresses(ESourceRegistry *registry)
{
    QSet<QString> addresses;
    GList *identities = e_source_registry_list_enabled(registry, E_SOURCE_EXTENSION_MAIL_IDENTITY);
    for (GList *item = identities; item; item = item->next) {
        auto *extension = static_cast<ESourceMailIdentity *>(
            e_source_get_extension(E_SOURCE(item->data), E_SOURCE_EXTENSION_MAIL_IDENTITY));
        const QString address = edsSourceText(e_source_mail_identity_get_address(extension)).trimmed().toLower();
        if (!address.isEmpty())
            addresses.insert(address);
    }
    g_list_free_full(identities, g_object_unref);
    return addresses;
}

CalendarStoreCalendar edsCalendar(ESourceRegistry *registry, ESource *source)
{
    CalendarStoreCalendar calendar;
    calendar.identifier = edsSourceText(e_source_get_uid(source));
    calendar.title = edsSourceText(e_source_get_display_name(source));
    if (const char *parent = e_source_get_parent(source)) {
        if (EdsObject<ESource> account{e_source_registry_ref_source(registry, parent)})
            calendar.sourceTitle = edsSourceText(e_source_get_display_name(account.get()));
    }
    auto *selectable = static_cast<ESourceSelectable *>(e_source_get_extension(source, E_SOURCE_EXTENSION_CALENDAR));
    calendar.color = EdsCalendarEvents::color(e_source_selectable_get_color(selectable));
    return calendar;
}

} // namespace

namespace {

// One reader's view of the store, on the calendar reader's thread. The registry is reached there;
// each calendar is read by a job of its own, so a stalled factory delays that calendar alone, up to
// its deadline, and never the main thread.
class EdsCalendarConnection final : public CalendarStoreConnection
{
public:
    explicit EdsCalendarConnection(std::shared_ptr<EdsReadShortfalls> shortfalls)
        : m_context(g_main_context_new()),
          m_shortfalls(std::move(shortfalls))
    {
    }
    ~EdsCalendarConnection() override
    {
        drop();
        g_main_context_unref(m_context);
    }

    void reset() override
    {
        drop();
        m_shortfalls->begin();
    }

    QList<CalendarStoreCalendar> calendars() override
    {
        const EdsContextScope scope(m_context);
        QList<CalendarStoreCalendar> calendars;
        if (!ensureRegistry())
            return calendars;
        GList *sources = e_source_registry_list_enabled(m_registry.get(), E_SOURCE_EXTENSION_CALENDAR);
        for (GList *item = sources; item; item = item->next)
            calendars.append(edsCalendar(m_registry.get(), E_SOURCE(item->data)));
        g_list_free_full(sources, g_object_unref);
        return calendars;
    }

    QList<CalendarStoreEvent> events(const QDateTime &start, const QDateTime &end,
                                     const QStringList &calendarIdentifiers) override
    {
        QList<CalendarStoreEvent> events;
        readEvents(start, end, calendarIdentifiers, [&events](const QList<CalendarStoreEvent> *calendarEvents) {
            if (calendarEvents)
                events.append(*calendarEvents);
            return true;
        });
        return events;
    }

    void readEvents(const QDateTime &start, const QDateTime &end, const QStringList &calendarIdentifiers,
                    const CalendarEvents &take) override
    {
        std::vector<EdsCalendarJobs::Calendar> calendars;
        {
            const EdsContextScope scope(m_context);
            if (!ensureRegistry())
                return;
            for (const QString &identifier : calendarIdentifiers) {
                EdsObject<ESource> source{
                    e_source_registry_ref_source(m_registry.get(), identifier.toUtf8().constData())};
                if (!source || !e_source_has_extension(source.get(), E_SOURCE_EXTENSION_CALENDAR))
                    continue;
                const CalendarStoreCalendar calendar = edsCalendar(m_registry.get(), source.get());
                calendars.push_back({calendar, std::move(source)});
            }
        }
        const bool whole = m_jobs.read(std::move(calendars), m_addresses, start, end,
                                       [&](const EdsCalendarResult *result) {
                                           if (!result)
                                               return take(nullptr);
                                           m_shortfalls->note(*result);
                                           return take(&result->events);
                                       });
        m_shortfalls->end(whole);
    }

    QList<CalendarStoreShortfall> shortfalls() const override { return m_shortfalls->shortfalls(); }

private:
    bool ensureRegistry()
    {
        if (m_registry)
            return true;
        EdsObject<GCancellable> cancellable{g_cancellable_new()};
        const EdsDeadline deadline(cancellable.get(), EdsCalendarRead::CallDeadlineMs);
        GError *error = nullptr;
        m_registry.reset(e_source_registry_new_sync(cancellable.get(), &error));
        g_clear_error(&error);
        if (m_registry)
            m_addresses = edsUserAddresses(m_registry.get());
        return bool(m_registry);
    }

    void drop()
    {
        const EdsContextScope scope(m_context);
        m_registry.reset();
        m_addresses.clear();
        // What the dropped objects left queued on our context goes with them.
        while (g_main_context_iteration(m_context, FALSE)) { }
    }

    GMainContext *m_context;
    std::shared_ptr<EdsReadShortfalls> m_shortfalls;
    EdsObject<ESourceRegistry> m_registry;
    QSet<QString> m_addresses;
    EdsCalendarJobs m_jobs;
};

} // namespace

// Watches every calendar for changes, on a thread with a GLib main loop of its own: libecal
// delivers a view's signals on the context it was made on, and a context of our own works
// whichever event dispatcher Qt runs on the main thread. Setting up waits on the store, so it
// happens there too, and so do the later tries at what could not be set up (a backend still coming
// up at login), which would change unseen until then. Connecting to a registry that never answers
// ignores the cancellation for as long as the bus lets a call wait, so the watch is never waited
// for: when it ends, its thread is left to finish with what it shares, and announces nothing any
// more.
class EdsCalendarWatch final
{
public:
    // `coalesce` is started at each change, on its own thread.
    explicit EdsCalendarWatch(QTimer *coalesce) : m_state(std::make_shared<State>(coalesce)), m_queue("calendar-watch")
    {
        m_queue.post([state = m_state] { run(*state); });
    }
    ~EdsCalendarWatch()
    {
        {
            const std::lock_guard lock(m_state->lock);
            m_state->coalesce = nullptr;
        }
        g_cancellable_cancel(m_state->cancellable.get());
        // Quit from inside the loop, so a quit before the loop runs is not lost.
        g_main_context_invoke(
            m_state->context,
            [](gpointer loop) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop *>(loop));
                return G_SOURCE_REMOVE;
            },
            m_state->loop);
    }
    EdsCalendarWatch(const EdsCalendarWatch &) = delete;
    EdsCalendarWatch &operator=(const EdsCalendarWatch &) = delete;

private:
    struct State
    {
        explicit State(QTimer *timer)
            : coalesce(timer),
              context(g_main_context_new()),
              loop(g_main_loop_new(context, FALSE)),
              cancellable(g_cancellable_new())
        {
        }
        ~State()
        {
            g_main_loop_unref(loop);
            g_main_context_unref(context);
        }
        State(const State &) = delete;
        State &operator=(const State &) = delete;

        std::mutex lock;
        QTimer *coalesce; // null once the watch ended
        GMainContext *context;
        GMainLoop *loop;
        EdsObject<GCancellable> cancellable;
    };

    static void announce(gpointer data)
    {
        auto *state = static_cast<State *>(data);
        const std::lock_guard lock(state->lock);
        if (QTimer *coalesce = state->coalesce) {
            // Dropped by Qt if the timer goes before it runs.
            QMetaObject::invokeMethod(
                coalesce,
                [coalesce] {
                    if (!coalesce->isActive())
                        coalesce->start();
                },
                Qt::QueuedConnection);
        }
    }

    // What the watch's thread holds while its loop runs.
    struct Watched
    {
        explicit Watched(State &owner) : state(owner) { }

        State &state;
        EdsObject<ESourceRegistry> registry;
        std::vector<EdsObject<ECalClient>> clients;
        std::vector<EdsObject<ECalClientView>> views;
        // The calendars whose client or view could not be set up yet, and the timeout that tries
        // them (and a registry that could not be reached) again.
        std::vector<EdsObject<ESource>> missing;
        GSource *retry = nullptr;
        guint retrySeconds = EdsWatchRetryFirstSeconds;
    };

    // Reaches the registry, and takes its calendars as missing. A registry that is there fails as
    // well while the process's bus connection is still being set up for a watch just cancelled:
    // GDBus hands that cancellation to everyone waiting for the connection.
    static void watchRegistry(Watched &watched)
    {
        GError *error = nullptr;
        watched.registry.reset(e_source_registry_new_sync(watched.state.cancellable.get(), &error));
        g_clear_error(&error);
        if (!watched.registry)
            return;
        for (const char *signal :
             {"source-added", "source-removed", "source-changed", "source-enabled", "source-disabled"})
            g_signal_connect_swapped(watched.registry.get(), signal, G_CALLBACK(&EdsCalendarWatch::announce),
                                     &watched.state);
        GList *sources = e_source_registry_list_enabled(watched.registry.get(), E_SOURCE_EXTENSION_CALENDAR);
        for (GList *item = sources; item; item = item->next)
            watched.missing.emplace_back(E_SOURCE(g_object_ref(item->data)));
        g_list_free_full(sources, g_object_unref);
    }

    // Watches the events of `source`; false when its client or view could not be set up.
    static bool watchCalendar(Watched &watched, ESource *source)
    {
        GCancellable *cancellable = watched.state.cancellable.get();
        GError *error = nullptr;
        EdsObject<ECalClient> client{reinterpret_cast<ECalClient *>(e_cal_client_connect_sync(
            source, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, EdsCalendarRead::ConnectWithoutWaiting, cancellable, &error))};
        g_clear_error(&error);
        ECalClientView *view = nullptr;
        if (!client || !e_cal_client_get_view_sync(client.get(), "#t", &view, cancellable, &error)) {
            g_clear_error(&error);
            return false;
        }
        for (const char *signal : {"objects-added", "objects-modified", "objects-removed"})
            g_signal_connect_swapped(view, signal, G_CALLBACK(&EdsCalendarWatch::announce), &watched.state);
        // Changes only, not the calendar's whole contents first: those are the reads' matter, and
        // the store would send every event (a series of many dates whole) to be parsed here for an
        // announcement the watch makes anyway once the view is set up.
        e_cal_client_view_set_flags(view, E_CAL_CLIENT_VIEW_FLAGS_NONE, &error);
        g_clear_error(&error);
        e_cal_client_view_start(view, &error);
        g_clear_error(&error);
        watched.views.emplace_back(view);
        watched.clients.push_back(std::move(client));
        return true;
    }

    // Sets up what is not watched yet, and announces each calendar as soon as it is watched: what
    // was read of it before may be stale already, and one calendar slow to connect holds back no
    // other's read. What could not be set up is tried again later, on the watch's own context,
    // unless the watch ended.
    static void watchMissing(Watched &watched)
    {
        GCancellable *cancellable = watched.state.cancellable.get();
        const bool hadRegistry = bool(watched.registry);
        if (!hadRegistry)
            watchRegistry(watched);
        bool announced = false;
        std::erase_if(watched.missing, [&](const EdsObject<ESource> &source) {
            if (g_cancellable_is_cancelled(cancellable) || !watchCalendar(watched, source.get()))
                return false;
            announce(&watched.state);
            announced = true;
            return true;
        });
        if (g_cancellable_is_cancelled(cancellable))
            return;
        // The registry's calendars may differ from what was read.
        if (watched.registry && !hadRegistry && !announced)
            announce(&watched.state);
        if (!watched.registry || !watched.missing.empty()) {
            watched.retry = g_timeout_source_new_seconds(watched.retrySeconds);
            watched.retrySeconds = std::min(watched.retrySeconds * 2, EdsWatchRetryLastSeconds);
            g_source_set_callback(watched.retry, &EdsCalendarWatch::retry, &watched, nullptr);
            g_source_attach(watched.retry, watched.state.context);
        }
    }

    static gboolean retry(gpointer data)
    {
        auto &watched = *static_cast<Watched *>(data);
        // The context holds the source until this returns.
        g_source_unref(std::exchange(watched.retry, nullptr));
        watchMissing(watched);
        return G_SOURCE_REMOVE;
    }

    static void run(State &state)
    {
        const EdsContextScope scope(state.context);
        Watched watched(state);
        watchMissing(watched);
        g_main_loop_run(state.loop);
        if (watched.retry) {
            g_source_destroy(watched.retry);
            g_source_unref(watched.retry);
        }
        // No stop call: it waits for the factory, which may be the peer that stalled; releasing
        // the view ends it as well.
        for (const EdsObject<ECalClientView> &view : watched.views)
            g_signal_handlers_disconnect_by_data(view.get(), &state);
        if (watched.registry)
            g_signal_handlers_disconnect_by_data(watched.registry.get(), &state);
        watched.views.clear();
        watched.clients.clear();
        watched.missing.clear();
        watched.registry.reset();
        while (g_main_context_iteration(state.context, FALSE)) { }
    }

    std::shared_ptr<State> m_state;
    DetachedQueue m_queue;
};

const char *EdsCalendarStore::registryName() { return "org.gnome.evolution.dataserver.Sources5"; }

const char *EdsCalendarStore::factoryName() { return "org.gnome.evolution.dataserver.Calendar8"; }

EdsCalendarStore::EdsCalendarStore(const QDBusConnection &bus, EdsCalendarAuthorization &authorization, QObject *parent)
    : CalendarStore(parent),
      m_bus(bus),
      m_authorization(authorization),
      m_shortfalls(std::make_shared<EdsReadShortfalls>())
{
    m_coalesce = new QTimer(this);
    m_coalesce->setSingleShot(true);
    m_coalesce->setInterval(250);
    connect(m_coalesce, &QTimer::timeout, this, &CalendarStore::changed);
    if (!m_bus.isConnected())
        return;
    // The bus daemon's answers arrive later; until then the registry counts as missing.
    LinuxBus::followOwner(m_bus, QString::fromLatin1(registryName()), this, [this](const QString &owner) {
        m_registryOwned = !owner.isEmpty();
        peersChanged();
    });
    LinuxBus::followOwner(m_bus, QString::fromLatin1(factoryName()), this, [this](const QString &) { peersChanged(); });
}

EdsCalendarStore::~EdsCalendarStore()
{
    // The watch may still be connecting to a store that never answers: it is left to end on its
    // own, and what it announces from now on goes nowhere.
    m_watch.reset();
}

bool EdsCalendarStore::isLive() const { return m_authorization.status() == CalendarAuthorizationStatus::fullAccess; }

void EdsCalendarStore::peersChanged()
{
    // A new registry or factory has none of the old views: watch afresh.
    m_watch.reset();
    if (m_registryOwned)
        m_watch = std::make_unique<EdsCalendarWatch>(m_coalesce);
    m_authorization.setStoreReadable(m_registryOwned);
    m_coalesce->start();
}

std::unique_ptr<CalendarStoreConnection> EdsCalendarStore::openConnection() const
{
    return std::make_unique<EdsCalendarConnection>(m_shortfalls);
}

QStringList EdsCalendarStore::calendarsReadInPart() const { return m_shortfalls->calendars(); }
