/*
 * Listens on a private bus connection to the Notify calls of other programs and emits notified()
 * for the well-formed ones. start() opens the connection, registers the Receiver and requests
 * monitoring; the reply then settles the state. Each message is queued by the Receiver for
 * receive(), which drops it unless monitoring is on and has parse() check and bound it. start()
 * and stop() both raise m_generation, so a reply to an abandoned attempt is recognised and
 * ignored.
 */
#include "Platform/Linux/NotificationBusMonitor.h"

#include "Base/Text.h"
#include "Platform/Linux/FreedesktopNotificationService.h"
#include "Platform/Linux/LinuxBus.h"

#include <QtCore/QPointer>
#include <QtCore/QUuid>
#include <QtDBus/QDBusVirtualObject>

namespace {

constexpr int BecomeMonitorTimeoutMs = 5000;

QString notifyMatchRule()
{
    return QStringLiteral("type='method_call',interface='org.freedesktop.Notifications',member='Notify'");
}

// The text is cut before it is cleaned, so the cleaning is handed the bounded part only.
QString monitoredText(const QString &text, qsizetype limit)
{
    return Text::fromOutside(Text::leadingCharacters(text, limit));
}

// The tags of the notification markup; anything else that starts with "<" is text.
bool isNotificationMarkupTag(QStringView text, qsizetype at)
{
    qsizetype i = at + 1;
    if (i < text.size() && text[i] == u'/')
        ++i;
    // Four letters are enough to tell a longer word from the longest known name, "img": "<bold>"
    // gives "bold" and "<image>" gives "imag", and neither matches.
    qsizetype end = i;
    while (end < text.size() && end - i < 4 && text[end].isLetter())
        ++end;
    const QStringView name = text.mid(i, end - i);
    if (name != u"b" && name != u"i" && name != u"u" && name != u"a" && name != u"img")
        return false;
    // The name must be properly ended, so a "<b" at the very end of the text stays text.
    return end < text.size() && (text[end] == u'>' || text[end] == u'/' || text[end].isSpace());
}

std::optional<char32_t> markupEntity(QStringView name)
{
    if (name == u"amp")
        return U'&';
    if (name == u"lt")
        return U'<';
    if (name == u"gt")
        return U'>';
    if (name == u"quot")
        return U'"';
    if (name == u"apos")
        return U'\'';
    // The name comes without "&" and ";". Eight characters fit the longest hexadecimal form
    // needed, "#x10FFFF"; "#x41" and "#65" both give "A".
    if (name.size() < 2 || name.size() > 8 || name[0] != u'#')
        return std::nullopt;
    bool ok = false;
    const uint code = name[1] == u'x' || name[1] == u'X' ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
    // Zero, surrogates and values past the Unicode range are no characters; the caller then leaves
    // the entity as written.
    if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return std::nullopt;
    return char32_t(code);
}

} // namespace

// Takes every call the bus hands the monitor, whatever its path. Returning true tells QtDBus the
// call was handled, so it never answers: a monitor that sends anything is cut off by the bus.
class NotificationBusMonitor::Receiver final : public QDBusVirtualObject
{
public:
    explicit Receiver(NotificationBusMonitor &owner) : m_owner(&owner) { }

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        // Handled in a later turn, away from the bus's dispatch.
        QMetaObject::invokeMethod(
            this,
            [owner = m_owner, message] {
                if (owner)
                    owner->receive(message);
            },
            Qt::QueuedConnection);
        return true;
    }

private:
    // Guarded, because a queued call runs later than the message that caused it.
    QPointer<NotificationBusMonitor> m_owner;
};

NotificationBusMonitor::NotificationBusMonitor(QString address, QString ownSender, QObject *parent)
    : QObject(parent),
      m_address(std::move(address)),
      m_ownSender(std::move(ownSender))
{
}

NotificationBusMonitor::~NotificationBusMonitor() { stop(); }

void NotificationBusMonitor::start()
{
    if (m_state == State::connecting || m_state == State::monitoring)
        return;
    // A failed attempt can leave its connection name behind; this clears it before a new one is
    // made.
    stop();
    // Taken after stop(), which raises the counter as well.
    const quint64 generation = ++m_generation;
    // QtDBus keeps connections by name for the whole process, so each attempt needs a name of its
    // own.
    m_connectionName = QStringLiteral("tessaryn-monitor-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDBusConnection bus = LinuxBus::connect(m_address, m_connectionName);
    if (!bus.isConnected()) {
        setState(State::failed, bus.lastError().name());
        return;
    }
    m_receiver = std::make_unique<Receiver>(*this);
    // Registered before the request goes out, so a receiver is in place when the first monitored
    // call arrives. SubPath makes it cover the paths below "/" too.
    bus.registerVirtualObject(QStringLiteral("/"), m_receiver.get(), QDBusConnection::SubPath);
    QDBusMessage become = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus.Monitoring"), QStringLiteral("BecomeMonitor"));
    // The second argument must be unsigned: a plain 0 would be sent as a signed integer and not
    // fit the method's signature.
    become << QStringList{notifyMatchRule()} << 0u;
    setState(State::connecting);
    LinuxBus::callAsync(
        bus, std::move(become), BecomeMonitorTimeoutMs, this, [this, generation](const QDBusMessage &reply) {
            if (generation != m_generation)
                return;
            if (reply.type() == QDBusMessage::ReplyMessage) {
                setState(State::monitoring);
                return;
            }
            const QString name = reply.errorName();
            // A bus that will not let this program listen keeps refusing: the
            // connection goes at once.
            const State state = name == QLatin1StringView("org.freedesktop.DBus.Error.AccessDenied") ? State::refused
                                                                                                     : State::failed;
            // While connecting, stop() announces stopped first, so listeners see stopped and then
            // refused or failed.
            stop();
            setState(state, name);
        });
}

void NotificationBusMonitor::stop()
{
    ++m_generation;
    if (!m_connectionName.isEmpty()) {
        // The receiver is unregistered before it is destroyed below, so the connection does not
        // keep a path to a dead object.
        QDBusConnection(m_connectionName).unregisterObject(QStringLiteral("/"), QDBusConnection::UnregisterTree);
        LinuxBus::disconnect(m_connectionName);
        m_connectionName.clear();
    }
    m_receiver.reset();
    // A refused or failed state is left alone, and its error stays readable after stop().
    if (m_state == State::connecting || m_state == State::monitoring)
        setState(State::stopped);
}

void NotificationBusMonitor::receive(const QDBusMessage &message)
{
    // Calls handled before the bus has confirmed monitoring, or queued from before it ended, are
    // dropped.
    if (m_state != State::monitoring)
        return;
    const std::optional<Call> call = parse(message);
    // The program's own notifications are its own already.
    if (!call || call->sender.isEmpty() || call->sender == m_ownSender)
        return;
    Q_EMIT notified(*call);
}

void NotificationBusMonitor::setState(State state, const QString &error)
{
    // The error is replaced even when the state stays the same, in which case no signal follows; a
    // call without an error clears it.
    m_error = monitoredText(error, 255);
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

std::optional<NotificationBusMonitor::Call> NotificationBusMonitor::parse(const QDBusMessage &message)
{
    // Every argument read is checked for its type first; the actions and hints are not needed
    // and never read.
    if (message.type() != QDBusMessage::MethodCallMessage
        || message.interface() != FreedesktopNotificationService::interface()
        || message.member() != QLatin1StringView("Notify"))
        return std::nullopt;
    const QList<QVariant> arguments = message.arguments();
    const auto is = [&arguments](int index, QMetaType type) { return arguments.at(index).metaType() == type; };
    const QMetaType text = QMetaType::fromType<QString>();
    // The count is tested first, because at() needs a valid index. Positions 0, 3 and 4 are the
    // application name, summary and body.
    if (arguments.size() != 8 || !is(0, text) || !is(1, QMetaType::fromType<uint>()) || !is(2, text) || !is(3, text)
        || !is(4, text) || !is(7, QMetaType::fromType<int>()))
        return std::nullopt;
    Call call;
    // For a received message, service() holds the sender's name on the bus.
    call.sender = monitoredText(message.service(), 255);
    call.applicationName = monitoredText(arguments.at(0).toString(), MaximumApplicationNameCharacters).simplified();
    call.summary = monitoredText(arguments.at(3).toString(), MaximumSummaryCharacters).simplified();
    // Cleaning comes after decoding, so characters produced by entities such as "&#10;" pass
    // through it too. The cut comes before both and may split a tag, which then stays as text.
    call.body = Text::fromOutside(
        plainBody(Text::leadingCharacters(arguments.at(4).toString(), MaximumBodyCharacters)));
    // An application name alone is not worth reporting.
    if (call.summary.isEmpty() && call.body.trimmed().isEmpty())
        return std::nullopt;
    return call;
}

QString NotificationBusMonitor::plainBody(const QString &body)
{
    QString plain;
    plain.reserve(body.size());
    // Where the next ">" is, found once per stretch, so a text full of "<" stays a linear scan.
    qsizetype close = -1;
    // Decoded characters go straight to the output and are not scanned again: "<b>A</b> &lt;b&gt;"
    // becomes "A <b>", and "&amp;lt;" becomes "&lt;".
    for (qsizetype i = 0; i < body.size();) {
        const QChar c = body[i];
        if (c == u'<' && isNotificationMarkupTag(body, i)) {
            if (close < i)
                close = body.indexOf(u'>', i);
            // With no ">" left, no later tag can close either, so the rest is copied as it stands,
            // entities included.
            if (close < 0) {
                plain += QStringView(body).mid(i);
                break;
            }
            i = close + 1;
            continue;
        }
        if (c == u'&') {
            // Entities are short: only the next few characters are looked at.
            const qsizetype found = QStringView(body).mid(i + 1, 10).indexOf(u';');
            // The index found is relative to the slice after "&". For "&amp;" at 0 it is 3, so the
            // semicolon is at 4, the name is "amp" and the scan resumes at 5.
            const qsizetype semicolon = found < 0 ? -1 : i + 1 + found;
            if (semicolon > i) {
                if (const std::optional<char32_t> decoded = markupEntity(
                        QStringView(body).mid(i + 1, semicolon - i - 1))) {
                    // A code above 0xFFFF takes two QChars, so it is appended as a string.
                    plain += QString::fromUcs4(&*decoded, 1);
                    i = semicolon + 1;
                    continue;
                }
            }
        }
        // A lone "&", an unknown entity or a "<" that opens no known tag also ends up here and is
        // kept literally.
        plain += c;
        ++i;
    }
    return plain;
}
