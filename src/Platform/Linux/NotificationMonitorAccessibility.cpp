/*
 * Presents notification calls seen on the session bus as a small tree of accessibility elements.
 * An observer made for the current process id starts a bus monitor once it is scheduled. A call
 * the monitor reports is stored under a fresh window path and announced through the observer's
 * callback; the reader then goes from window to banner to texts by path. The process id ties this
 * together: it changes when the server's owner changes or the bus refuses monitoring, and
 * observers with an old id no longer deliver. Observers are listed as plain pointers and leave the
 * list in their destructor.
 */
#include "Platform/Linux/NotificationMonitorAccessibility.h"

#include "Base/MivoText.h"
#include "Platform/Linux/FreedesktopNotificationService.h"
#include "Platform/Linux/LinuxApplications.h"

#include <QtCore/QPointer>
#include <QtCore/QSet>

namespace {

QString axWindowCreated() { return QStringLiteral("AXWindowCreated"); }
QString axCreated() { return QStringLiteral("AXCreated"); }
// The argument is the element path after the window, so an empty part is the window itself. Title
// and body both fall through to static text; banner() has rejected unknown parts before this is
// asked.
QString bannerRole(const QString &part)
{
    if (part.isEmpty())
        return QStringLiteral("AXWindow");
    if (part == u"banner")
        return QStringLiteral("AXGroup");
    return QStringLiteral("AXStaticText");
}

AccessibilityReading bannerTextReading(const QString &text)
{
    AccessibilityReading reading;
    reading.error = AccessibilityError::success;
    reading.text = text;
    return reading;
}

AccessibilityReading bannerElementsReading(QList<AccessibilityElement> elements)
{
    AccessibilityReading reading;
    reading.error = AccessibilityError::success;
    reading.elements = std::move(elements);
    return reading;
}

AccessibilityReading bannerFailure(qint32 error)
{
    AccessibilityReading reading;
    reading.error = error;
    return reading;
}

} // namespace

// Watches the server for one attach of the mirror; its monitor listens while it is scheduled.
class NotificationMonitorAccessibility::Observer final : public AccessibilityObserver
{
public:
    // The monitor gets no parent, so this object owns it and lets it go in the destructor. Nothing
    // is started here: that waits for setScheduled(true). A missing own-sender function becomes an
    // empty string.
    Observer(NotificationMonitorAccessibility &owner, qint32 pid, Callback callback)
        : m_owner(&owner),
          m_pid(pid),
          m_callback(std::move(callback)),
          m_monitor(
              new NotificationBusMonitor(owner.m_sessionAddress, owner.m_ownSender ? owner.m_ownSender() : QString()))
    {
        Observer *self = this;
        QObject::connect(m_monitor, &NotificationBusMonitor::notified, &owner,
                         [&owner, self](const NotificationBusMonitor::Call &call) {
                             // The owner's list holds plain pointers to live observers, so
                             // membership is checked before self is dereferenced.
                             if (owner.m_observers.contains(self))
                                 owner.open(*self, call);
                         });
        QObject::connect(m_monitor, &NotificationBusMonitor::stateChanged, &owner,
                         [&owner, monitor = m_monitor](NotificationBusMonitor::State state) {
                             owner.monitorStateChanged(state, monitor->error());
                         });
    }
    Q_DISABLE_COPY_MOVE(Observer)

    ~Observer() override
    {
        // The guarded pointer is null when the owner died first, so an observer may outlive it.
        // Because stop() below runs with its signals cut, observerGone() has to correct the
        // recorded monitor state itself.
        if (m_owner)
            m_owner->observerGone(this);
        // The connection closes now; the object goes once it is surely not emitting.
        m_monitor->disconnect();
        m_monitor->stop();
        m_monitor->deleteLater();
    }

    qint32 addNotification(const AccessibilityElement &element, const QString &notification) override
    {
        // Just the application element qualifies: this observer's process id with an empty path.
        // Paths of windows or texts are refused.
        if (element.pid != m_pid || !element.path.isEmpty())
            return AccessibilityError::invalidElement;
        if (notification != axWindowCreated() && notification != axCreated())
            return AccessibilityError::notificationUnsupported;
        m_names.insert(notification);
        return AccessibilityError::success;
    }

    // The element can be ignored, because names are accepted for a single element alone.
    void removeNotification(const AccessibilityElement &, const QString &notification) override
    {
        m_names.remove(notification);
    }

    void setScheduled(bool scheduled) override
    {
        m_scheduled = scheduled;
        if (scheduled)
            m_monitor->start();
        else
            m_monitor->stop();
    }

    qint32 pid() const { return m_pid; }
    // Both conditions are needed: a name can be added before scheduling, and scheduling can happen
    // with no name to report under.
    bool delivers() const { return m_scheduled && !m_names.isEmpty(); }
    // A window is reported once even when both names are registered, and AXWindowCreated wins. The
    // fallback holds because open() asks delivers() first and addNotification() admits no third
    // name.
    QString name() const { return m_names.contains(axWindowCreated()) ? axWindowCreated() : axCreated(); }
    Callback callback() const { return m_callback; }

private:
    QPointer<NotificationMonitorAccessibility> m_owner;
    const qint32 m_pid;
    const Callback m_callback;
    NotificationBusMonitor *m_monitor;
    QSet<QString> m_names;
    bool m_scheduled = false;
};

NotificationMonitorAccessibility::NotificationMonitorAccessibility(FreedesktopNotificationService &service,
                                                                   QString sessionAddress,
                                                                   std::function<QString()> ownSender,
                                                                   const LinuxApplications *applications,
                                                                   QObject *parent)
    : Accessibility(parent),
      m_service(service),
      m_sessionAddress(std::move(sessionAddress)),
      m_ownSender(std::move(ownSender)),
      m_applications(applications)
{
    connect(&m_service, &FreedesktopNotificationService::ownerChanged, this,
            &NotificationMonitorAccessibility::serviceChanged);
    // A server already present at construction gets its process id here, without waiting for a
    // signal. The counter starts at 1, which leaves 0 free to mean that no server is running.
    if (m_service.isPresent())
        m_pid = m_nextPid++;
}

NotificationMonitorAccessibility::~NotificationMonitorAccessibility() = default;

QString NotificationMonitorAccessibility::serviceIdentifier() { return FreedesktopNotificationService::name(); }

QList<AccessibleApplication> NotificationMonitorAccessibility::runningApplications() const
{
    if (m_pid == 0)
        return {};
    AccessibleApplication server;
    server.pid = m_pid;
    server.bundleIdentifier = serviceIdentifier();
    return {server};
}

void NotificationMonitorAccessibility::serviceChanged(const QString &owner)
{
    // The banners belonged to the previous owner. The process id is zeroed before the signal, so a
    // handler that asks runningApplications() sees no server. A direct handover from one owner to
    // another, with id 1 in use, goes 1, 0, 2 and sends both terminated and launched.
    m_banners.clear();
    m_bannerOrder.clear();
    if (m_pid != 0) {
        m_pid = 0;
        Q_EMIT applicationTerminated();
    }
    if (!owner.isEmpty()) {
        m_pid = m_nextPid++;
        Q_EMIT applicationLaunched();
    }
}

Accessibility::ObserverCreation NotificationMonitorAccessibility::createObserver(qint32 pid, Callback callback)
{
    ObserverCreation creation;
    // Zero is tested on its own because m_pid is also 0 while no server runs, and the two would
    // otherwise compare equal.
    if (pid == 0 || pid != m_pid) {
        creation.error = AccessibilityError::invalidElement;
        return creation;
    }
    if (m_refusal) {
        // Reported once; the attempt after the mirror's back-off asks the bus again.
        m_refusal.reset();
        creation.error = AccessibilityError::apiDisabled;
        return creation;
    }
    auto observer = std::make_unique<Observer>(*this, pid, std::move(callback));
    // The list keeps a plain pointer while ownership goes to the caller; the observer's destructor
    // takes it out again through observerGone().
    m_observers.append(observer.get());
    creation.error = AccessibilityError::success;
    creation.observer = std::move(observer);
    return creation;
}

void NotificationMonitorAccessibility::observerGone(Observer *observer)
{
    m_observers.removeAll(observer);
    // Its monitor leaves without a word; a refusal stays on record.
    using State = NotificationBusMonitor::State;
    // The state is shared by the monitors of all observers, so it is reset when the last one has
    // gone. A failed state stays as well, which lets monitorDetail() still show its error.
    if (m_observers.isEmpty() && (m_monitorState == State::connecting || m_monitorState == State::monitoring)) {
        m_monitorState = State::stopped;
        Q_EMIT monitoringChanged();
    }
}

void NotificationMonitorAccessibility::monitorStateChanged(NotificationBusMonitor::State state, const QString &error)
{
    m_monitorState = state;
    m_monitorError = error;
    Q_EMIT monitoringChanged();
    if (state != NotificationBusMonitor::State::refused || m_pid == 0)
        return;
    // The watched server counts as gone for this program: the mirror drops its observation and
    // attaches afresh, which then fails with the refusal.
    m_refusal = error;
    // The process id changes here without a change of owner. If 1 becomes 2, the old observer
    // fails the check in open(), and createObserver(2) is the call that meets m_refusal. Both are
    // set before the signal because a handler may attach again at once.
    m_pid = m_nextPid++;
    Q_EMIT applicationTerminated();
}

void NotificationMonitorAccessibility::open(Observer &observer, const NotificationBusMonitor::Call &call)
{
    // The call is dropped when the observer is unscheduled, has no names or was made for an
    // earlier process id.
    if (!observer.delivers() || observer.pid() != m_pid)
        return;
    // Window numbers are never reset, not even when the server changes, so an element left over
    // from a removed banner cannot resolve to a newer one.
    const QString path = QStringLiteral("w%1").arg(m_nextWindow++);
    m_banners.insert(path,
                     Banner{observer.pid(), call.summary, call.body,
                            senderOf(call.applicationName,
                                     m_applications ? m_applications->installed() : QList<DesktopApplication>())});
    m_bannerOrder.append(path);
    // The order list and the hash must hold the same paths. With 32 kept, opening a 33rd removes
    // the oldest from both.
    while (m_bannerOrder.size() > MaximumWindows)
        m_banners.remove(m_bannerOrder.takeFirst());
    // Copied first: the mirror may end this very observer while it handles the window.
    const Callback callback = observer.callback();
    const QString name = observer.name();
    // Announced last, when the banner is stored, because the callback may read the window straight
    // away. Nothing of the observer is touched after the call.
    callback(AccessibilityElement{observer.pid(), path}, name);
}

const NotificationMonitorAccessibility::Banner *
NotificationMonitorAccessibility::banner(const AccessibilityElement &element, QString *part) const
{
    // The path is split at its first slash: "w7" gives window w7 and an empty part, "w7/title"
    // gives w7 and title. A deeper path such as "w7/banner/title" leaves "banner/title", which is
    // no known part.
    const QString window = element.path.section(u'/', 0, 0);
    const auto it = m_banners.constFind(window);
    if (it == m_banners.cend() || it->pid != element.pid)
        return nullptr;
    *part = element.path.section(u'/', 1);
    // An empty body has no element, matching the children listed by copyAttributeValues(); an
    // empty title still has one.
    if (!part->isEmpty() && *part != u"banner" && *part != u"title" && !(*part == u"body" && !it->body.isEmpty()))
        return nullptr;
    // The pointer goes into the hash and is good until a banner is added or removed, so callers
    // must use it at once.
    return &*it;
}

AccessibilityReading NotificationMonitorAccessibility::copyAttributeValue(const AccessibilityElement &element,
                                                                          const QString &attribute)
{
    if (element.path.isEmpty()) {
        if (element.pid == 0 || element.pid != m_pid)
            return bannerFailure(AccessibilityError::invalidElement);
        return attribute == u"AXRole" ? bannerTextReading(QStringLiteral("AXApplication"))
                                      : bannerFailure(AccessibilityError::noValue);
    }
    QString part;
    const Banner *found = banner(element, &part);
    if (!found)
        return bannerFailure(AccessibilityError::invalidElement);
    if (attribute == u"AXRole")
        return bannerTextReading(bannerRole(part));
    if (attribute == u"AXSubrole" && part == u"banner")
        return bannerTextReading(QStringLiteral("AXNotificationCenterBanner"));
    if (attribute == u"AXValue" && part == u"title")
        return bannerTextReading(found->title);
    if (attribute == u"AXValue" && part == u"body")
        return bannerTextReading(found->body);
    // The element exists at this point, so an attribute it lacks answers noValue; invalidElement
    // is kept for elements that no longer resolve.
    return bannerFailure(AccessibilityError::noValue);
}

AccessibilityReading NotificationMonitorAccessibility::copyAttributeValues(const AccessibilityElement &element,
                                                                           const QString &attribute, int index,
                                                                           int maxCount)
{
    QList<AccessibilityElement> all;
    if (element.path.isEmpty()) {
        if (element.pid == 0 || element.pid != m_pid)
            return bannerFailure(AccessibilityError::invalidElement);
        if (attribute != u"AXWindows")
            return bannerFailure(AccessibilityError::noValue);
        // Windows are listed oldest first. A refusal changes the process id without clearing the
        // banners, so some stored under the earlier id can still be here and are filtered out.
        for (const QString &path : std::as_const(m_bannerOrder)) {
            if (m_banners.value(path).pid == element.pid)
                all.append({element.pid, path});
        }
    } else {
        QString part;
        const Banner *found = banner(element, &part);
        if (!found)
            return bannerFailure(AccessibilityError::invalidElement);
        if (attribute != u"AXChildren")
            return bannerFailure(AccessibilityError::noValue);
        const QString window = element.path.section(u'/', 0, 0);
        // Children of the banner keep a flat path, "w7/title" and not "w7/banner/title", as
        // banner() expects. Titles and bodies are leaves: they succeed with an empty list.
        if (part.isEmpty()) {
            all.append({element.pid, window + QStringLiteral("/banner")});
        } else if (part == u"banner") {
            all.append({element.pid, window + QStringLiteral("/title")});
            if (!found->body.isEmpty())
                all.append({element.pid, window + QStringLiteral("/body")});
        }
    }
    // An index past the end or a count of 0 is no error, as mid() then gives an empty list. With 3
    // windows, index 1 and count 5 give the last two.
    if (index < 0 || maxCount < 0)
        return bannerFailure(AccessibilityError::failure);
    return bannerElementsReading(all.mid(index, maxCount));
}

qint32 NotificationMonitorAccessibility::processIdentifier(const AccessibilityElement &element, qint32 *pid) const
{
    QString part;
    // The application element is checked against the current process id, other elements against
    // their stored banner. The output is written on success alone.
    if (element.path.isEmpty() ? element.pid == 0 || element.pid != m_pid : !banner(element, &part))
        return AccessibilityError::invalidElement;
    *pid = element.pid;
    return AccessibilityError::success;
}

std::optional<NotificationSender>
NotificationMonitorAccessibility::notificationSender(const AccessibilityElement &window) const
{
    // The whole path is the key, so a child such as "w7/title" finds nothing; callers must pass
    // the window.
    const auto it = m_banners.constFind(window.path);
    if (it == m_banners.cend() || it->pid != window.pid)
        return std::nullopt;
    return it->sender;
}

std::optional<NotificationSender> NotificationMonitorAccessibility::senderOf(const QString &applicationName,
                                                                             const QList<DesktopApplication> &installed)
{
    if (applicationName.isEmpty())
        return std::nullopt;
    const auto same = [&applicationName](const QString &text) {
        return text.compare(applicationName, Qt::CaseInsensitive) == 0;
    };
    // The identifier first: names are for people and two entries may share one.
    const DesktopApplication *match = nullptr;
    // An entry with the identifier "org.example.Editor" matches a call made as
    // "org.example.Editor" or as "editor". The first hit in list order wins.
    for (const DesktopApplication &application : installed) {
        if (same(application.identifier) || same(application.identifier.section(u'.', -1))) {
            match = &application;
            break;
        }
    }
    // Names get a second loop of their own, so an identifier match anywhere in the list beats a
    // name match that comes earlier.
    if (!match) {
        for (const DesktopApplication &application : installed) {
            if (same(application.name)) {
                match = &application;
                break;
            }
        }
    }
    // Without an entry, or with a nameless one, the call's own name is used and the icon stays
    // empty, even if the nameless entry has an icon.
    if (!match || match->name.isEmpty())
        return NotificationSender{applicationName, {}};
    // Both come from a file anyone may have written: cleaned and bounded like the call's own name.
    const auto bounded = [](const QString &text) {
        // Whitespace is collapsed before the cut, so padding does not use up the character limit.
        return MivoText::leadingCharacters(MivoText::fromOutside(text).simplified(),
                                           NotificationBusMonitor::MaximumApplicationNameCharacters);
    };
    return NotificationSender{bounded(match->name), bounded(match->icon)};
}

bool NotificationMonitorAccessibility::isMonitoring() const
{
    return m_monitorState == NotificationBusMonitor::State::monitoring && !m_observers.isEmpty();
}

QString NotificationMonitorAccessibility::monitorDetail() const
{
    using State = NotificationBusMonitor::State;
    // There is no default case, so a compiler can warn when a state is added; the return after the
    // switch serves values outside the enumeration.
    switch (m_monitorState) {
    case State::stopped:
        return {};
    case State::connecting:
        return QStringLiteral("connecting");
    case State::monitoring:
        return QStringLiteral("monitoring");
    case State::refused:
        return QStringLiteral("refused: ") + m_monitorError;
    case State::failed:
        return QStringLiteral("failed: ") + m_monitorError;
    }
    return {};
}
