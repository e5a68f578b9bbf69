/*
 * Runs the built program against a mock notification server and checks both ends of the exchange.
 * What the program sent is read back from the mock's call log, and what it shows is read from the
 * JSON state that the control session returns. Notifications of other programs come from a
 * separate gdbus process, so they reach the bus under a sender that is not the program's. A test
 * starts the bus first, since server, program and test connection all need its address; the server
 * may come later or not at all. Most results arrive asynchronously, so the tests poll for them,
 * and an absence is checked after a later event or a short pause.
 */
#include "DesktopHostAppTest.h"
#include "TestSupport/App/ControlSession.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QUuid>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVariant>
#include <QtGui/QImage>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>

// The built program on the desktop host with the desktop's notification server (python3-dbusmock's
// notification daemon) on a private session bus of each test: native notifications, Focus from
// the server's Inhibited property, and other programs' notifications mirrored off the bus.

namespace {

// One entry of the mock server's call log. The log also holds a time for each call, which
// serverCalls reads and drops, because the order of the list is enough for these tests.
struct MockCall
{
    QString method;
    QVariantList arguments;
};

// Holds the private bus, the server on it and the helpers that read both sides. startBus has to
// run before startServer, startApp, callServer and notifyFromElsewhere, which use m_busPeer or
// m_bus. The program itself is reached through the inherited m_session, so state() and what builds
// on it need a started program.
class NotificationsAppTest : public DesktopHostAppTest
{
protected:
    void TearDown() override
    {
        if (m_bus.isConnected())
            QDBusConnection::disconnectFromBus(m_bus.name());
        // BlueZ's stand-in is shared by every test: leave it as scripts/test made it.
        if (m_addedAdapter) {
            // The session is let go before its adapter is removed, so the program under test does
            // not have to react to hardware vanishing during the clean-up.
            m_session.reset();
            callBluez(QStringLiteral("/"), QStringLiteral("org.bluez.Mock"), QStringLiteral("RemoveAdapterWithDevices"),
                      {QStringLiteral("hci0")});
        }
        // The base class comes last because callBluez above still goes through the inherited
        // m_peers.
        DesktopHostAppTest::TearDown();
    }

    // Blocks for up to five seconds on the system bus, not on the test's private session bus. An
    // error reply is recorded as a test failure but still returned, so a caller that needs a value
    // from the reply checks its arguments first.
    QDBusMessage callBluez(const QString &path, const QString &interface, const QString &method,
                           const QVariantList &arguments)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.bluez"), path, interface, method);
        message.setArguments(arguments);
        const QDBusMessage reply = m_peers->system().call(message, QDBus::Block, 5000);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
            << method.toStdString() << ": " << reply.errorMessage().toStdString();
        return reply;
    }
    // A headset named `name` connected through BlueZ's stand-in, its battery at `percent`.
    void connectHeadset(const QString &name, uchar percent)
    {
        const QString mock = QStringLiteral("org.bluez.Mock");
        const QString address = QStringLiteral("11:22:33:44:55:77");
        // The adapter is noted in m_addedAdapter right after this call, before the steps that can
        // end the method early, so TearDown removes it even when the headset was only half set up.
        callBluez(QStringLiteral("/"), mock, QStringLiteral("AddAdapter"), {QStringLiteral("hci0"), name});
        m_addedAdapter = true;
        const QDBusMessage added = callBluez(QStringLiteral("/"), mock, QStringLiteral("AddDevice"),
                                             {QStringLiteral("hci0"), address, name});
        // AddDevice answers with the object path of the new device, and the next call is addressed
        // to that path. Without this check an error reply would make constFirst() read from an
        // empty list.
        ASSERT_EQ(added.arguments().size(), 1);
        // The battery interface is put on the device before it connects, so it is already there
        // when the connection is announced. The percentage stays a uchar inside its QVariant,
        // because QtDBus sends that as a D-Bus byte, the type BlueZ uses for Percentage; an int
        // would go out as a different type.
        callBluez(added.arguments().constFirst().toString(), QStringLiteral("org.freedesktop.DBus.Mock"),
                  QStringLiteral("AddProperties"),
                  {QStringLiteral("org.bluez.Battery1"),
                   QVariant::fromValue(QVariantMap{{QStringLiteral("Percentage"), QVariant::fromValue(percent)}})});
        callBluez(QStringLiteral("/"), mock, QStringLiteral("ConnectDevice"), {QStringLiteral("hci0"), address});
    }

    // A private session bus (with `config`), and a connection of the test to it.
    void startBus(const QString &config = QStringLiteral("dbus/session.conf"))
    {
        m_busPeer = m_peers->startBus(config);
        ASSERT_NE(m_busPeer, nullptr);
        // QtDBus keeps connections by name within the process, and connecting under a name already
        // in use hands back the old connection. A fresh UUID makes sure that this one leads to the
        // bus just started.
        m_bus = QDBusConnection::connectToBus(m_busPeer->address, QUuid::createUuid().toString());
        ASSERT_TRUE(m_bus.isConnected());
    }
    void startServer()
    {
        // The process is kept in m_server so that a test can kill it later and watch the program
        // lose its server.
        m_server = m_peers->startNotificationServer(m_busPeer->address);
        ASSERT_NE(m_server, nullptr);
    }

    // Starts the program on the Linux host against the private bus, with native notifications
    // switched on as a user who allowed them earlier left them.
    void startApp(bool nativeOn = true) { startAppWith(nativeOn ? R"({"nativeNotificationsEnabled": true})" : ""); }
    // The same with these activity settings saved before; none when empty.
    void startAppWith(const QByteArray &activitySettings,
                      const std::function<void(QProcessEnvironment &)> &prepare = nullptr)
    {
        // Empty settings write no file at all, which differs from a file that says false.
        // startApp(false) therefore gives a program with no saved choice, not one whose user
        // switched notifications off.
        SavedFiles saved;
        if (!activitySettings.isEmpty())
            saved.append({QStringLiteral("activity-settings.json"), activitySettings});
        ASSERT_TRUE(startOnDesktopHost({m_busPeer->address}, saved, prepare));
    }

    // Calls the server from the test's own connection and returns whatever came back, error
    // replies included. Nothing is checked here, so callers that depend on success compare the
    // type with ReplyMessage.
    QDBusMessage callServer(const QString &interface, const QString &method, const QVariantList &arguments)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                                           QStringLiteral("/org/freedesktop/Notifications"), interface,
                                                           method);
        call.setArguments(arguments);
        return m_bus.call(call, QDBus::Block, 5000);
    }
    // Reaches the control interface that python3-dbusmock adds to the mocked object. Through it
    // the tests read the call log, add properties and emit signals as if the server did so itself.
    QDBusMessage callMock(const QString &method, const QVariantList &arguments)
    {
        return callServer(QStringLiteral("org.freedesktop.DBus.Mock"), method, arguments);
    }

    // The calls the server received, oldest first.
    QList<MockCall> serverCalls()
    {
        QList<MockCall> calls;
        const QDBusMessage reply = callMock(QStringLiteral("GetCalls"), {});
        // A failed call gives an empty list and not a test failure, so a condition polled by
        // waitFor simply tries again.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return calls;
        // QtDBus does not unpack an array of structures by itself but hands it over as a
        // QDBusArgument. It can only be read front to back, with each array and structure opened
        // and closed in step.
        const QDBusArgument list = reply.arguments().constFirst().value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            MockCall call;
            quint64 time = 0;
            list.beginStructure();
            // The fields must be taken in the order they were sent: time, method name, arguments.
            // The time is read although it is unused, since reading it is what moves on to the
            // name.
            list >> time >> call.method >> call.arguments;
            list.endStructure();
            calls.append(call);
        }
        list.endArray();
        return calls;
    }
    // Fetches the log afresh on every use, so it can be polled, and its size taken before an
    // action can be compared with the size after it. The log covers the server's whole life,
    // including calls made by earlier runs of the program within one test.
    QList<MockCall> callsOf(const QString &method)
    {
        QList<MockCall> found;
        for (const MockCall &call : serverCalls()) {
            if (call.method == method)
                found.append(call);
        }
        return found;
    }
    // The Notify calls whose summary is `summary`.
    QList<MockCall> notified(const QString &summary)
    {
        QList<MockCall> found;
        for (const MockCall &call : callsOf(QStringLiteral("Notify"))) {
            // Notify takes eight arguments: application name, replaced id, icon, summary, body,
            // actions, hints and timeout. The size is tested first so that at(3), the summary, is
            // within the list. Calls from any sender match, not just the program's.
            if (call.arguments.size() == 8 && call.arguments.at(3).toString() == summary)
                found.append(call);
        }
        return found;
    }

    // Another program notifies through the server, as a desktop application would.
    bool notifyFromElsewhere(const QString &summary, const QString &body,
                             const QString &application = QStringLiteral("Builder"))
    {
        // A process of its own has its own bus connection, and so a sender name that cannot be
        // taken for the program's.
        QProcess gdbus;
        // gdbus reads the arguments as GVariant text, hence [] for no actions and a typed byte for
        // the urgency. The -- ends its option parsing; without it the timeout -1 would be taken
        // for an option.
        gdbus.start(QStringLiteral("gdbus"),
                    {QStringLiteral("call"), QStringLiteral("--address"), m_busPeer->address, QStringLiteral("--dest"),
                     QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("--object-path"),
                     QStringLiteral("/org/freedesktop/Notifications"), QStringLiteral("--method"),
                     QStringLiteral("org.freedesktop.Notifications.Notify"), application, QStringLiteral("0"),
                     QStringLiteral(""), summary, body, QStringLiteral("[]"), QStringLiteral("{'urgency': <byte 1>}"),
                     QStringLiteral("--"), QStringLiteral("-1")});
        // True only when gdbus ended within ten seconds with exit code 0, which means that the
        // server answered the call. The notification has then already passed over the bus.
        return gdbus.waitForFinished(10000) && gdbus.exitCode() == 0;
    }

    QJsonObject state() { return m_session->state(); }
    // The panel's window is on screen.
    bool panelShown()
    {
        // A key that is missing from the state reads as an empty array, so this gives false both
        // for no window and for no window list.
        for (const QJsonValue &window : state().value(QStringLiteral("nativeWindows")).toArray()) {
            if (window.toObject().value(QStringLiteral("title")) == QStringLiteral("Tessaryn"))
                return true;
        }
        return false;
    }
    QJsonObject system() { return state().value(QStringLiteral("system")).toObject(); }
    QString mirrorStatus() { return state().value(QStringLiteral("notificationMirror")).toString(); }
    // The in-app queue's entries from `source` with that title.
    int queued(const QString &title, const QString &source)
    {
        // Returns a count and not a yes or no, so that a test can tell one entry from a duplicate.
        // Title and source must both match: the program's own message and a mirrored one with the
        // same title are counted apart.
        int count = 0;
        for (const QJsonValue &entry : state().value(QStringLiteral("notifications")).toArray()) {
            const QJsonObject n = entry.toObject();
            if (n.value(QStringLiteral("title")).toString() == title && n.value(QStringLiteral("source")) == source)
                ++count;
        }
        return count;
    }
    bool waitFor(const std::function<bool()> &condition, int timeoutMs = 15000)
    {
        return AppProcess::waitUntil(condition, timeoutMs);
    }

    void setPreferences(const QJsonObject &values)
    {
        const auto reply = m_session->command(QStringLiteral("preferences"), {{QStringLiteral("values"), values}});
        ASSERT_EQ(reply.status, 200) << reply.describe();
    }
    void mirrorOn(bool on)
    {
        // Only the mirroring switch follows the argument; the other two stay on in both cases.
        // Switching off thus shows the effect of that one preference.
        setPreferences({{QStringLiteral("mirrorSystemNotifications"), on},
                        {QStringLiteral("enableNotifications"), true},
                        {QStringLiteral("enablePrivateAPIs"), true}});
    }
    // Mirroring waits for a lock state it has seen change: the screen locks and unlocks once.
    void confirmUnlocked()
    {
        ASSERT_TRUE(callSession(QStringLiteral("Lock")));
        m_locked = true;
        // The program has to report the lock before the unlock is sent. Were both sent at once, it
        // might see no change at all, and the lock state could stay unknown.
        ASSERT_TRUE(waitFor([&] { return system().value(QStringLiteral("isLocked")).toBool(); }));
        ASSERT_TRUE(callSession(QStringLiteral("Unlock")));
        m_locked = false;
        // Both values are needed: isLocked also reads as false when the key is missing or the
        // state is not yet known, so on its own it would not prove an unlocked screen.
        ASSERT_TRUE(waitFor([&] {
            const QJsonObject s = system();
            return s.value(QStringLiteral("lockStateKnown")).toBool() && !s.value(QStringLiteral("isLocked")).toBool();
        }));
    }

    static QString attachedText()
    {
        // This status stands only until a first notification has been read; after that the mirror
        // reports another text. A wait for it therefore has to end before the test lets another
        // program notify.
        return QStringLiteral("Monitoring the notification server; waiting for a readable notification.");
    }

    // Null until startBus. The address is read from here by each helper that starts something on
    // the bus.
    DesktopPeers::Bus *m_busPeer = nullptr;
    // QDBusConnection has no default constructor, so the member begins as a name under which
    // nothing was ever connected. Its isConnected() is false, and TearDown then has nothing to
    // disconnect.
    QDBusConnection m_bus{QStringLiteral("notifications-test-none")};
    QProcess *m_server = nullptr;
    bool m_addedAdapter = false;
};

} // namespace

// Follows one notification through its life: posted, clicked and withdrawn. The ids matter,
// because the mock's signal and the CloseNotification call both name the timer's notification by
// its number.
TEST_F(NotificationsAppTest, TheTimersNotificationReachesTheServerAndItsClickBringsTheProgramForward)
{
    startBus();
    startServer();
    startApp();
    ASSERT_TRUE(
        waitFor([&] { return service(QStringLiteral("notifications")).value(QStringLiteral("live")).toBool(); }));
    EXPECT_EQ(service(QStringLiteral("notifications")).value(QStringLiteral("backend")).toString(),
              QStringLiteral("freedesktop"));

    // A posted message goes out at once with its own texts.
    const auto posted = m_session->command(QStringLiteral("notification.post"),
                                           {{QStringLiteral("title"), QStringLiteral("Build & deploy")},
                                            {QStringLiteral("body"), QStringLiteral("All <green>")}});
    ASSERT_EQ(posted.status, 200) << posted.describe();
    // Finding the call under the raw title also shows that the summary goes out unescaped, &
    // included. Only the body is markup for the server.
    ASSERT_TRUE(waitFor([&] { return !notified(QStringLiteral("Build & deploy")).isEmpty(); }));
    const MockCall message = notified(QStringLiteral("Build & deploy")).constFirst();
    EXPECT_EQ(message.arguments.at(0).toString(), QStringLiteral("Tessaryn"));
    // The server speaks markup (its capabilities say so), so the text is escaped to show as written.
    EXPECT_EQ(message.arguments.at(4).toString(), QStringLiteral("All &lt;green&gt;"));

    // The countdown's end is announced by the server, with an action to open it.
    const auto started = m_session->command(QStringLiteral("timer.start"), {{QStringLiteral("seconds"), 2}});
    ASSERT_EQ(started.status, 200) << started.describe();
    ASSERT_TRUE(waitFor([&] { return !notified(QStringLiteral("Timer finished")).isEmpty(); }))
        << QJsonDocument(state().value(QStringLiteral("errors")).toArray()).toJson().toStdString();
    const MockCall timer = notified(QStringLiteral("Timer finished")).constFirst();
    EXPECT_EQ(timer.arguments.at(0).toString(), QStringLiteral("Tessaryn"));
    EXPECT_FALSE(timer.arguments.at(2).toString().isEmpty()) << "an icon";
    EXPECT_EQ(timer.arguments.at(4).toString(), QStringLiteral("Your Tessaryn timer has finished."));
    // Actions are a flat list of keys and labels. The key named default stands for a click on the
    // notification itself, so without it a click would have no action to report.
    EXPECT_TRUE(timer.arguments.at(5).toStringList().contains(QStringLiteral("default")));
    // The mock numbers notifications from 1: the message was 1, the timer's is 2.
    const uint timerId = 2;

    // Clicking it brings the program forward, which then asks the server about itself afresh.
    const qsizetype asked = callsOf(QStringLiteral("GetServerInformation")).size();
    // The signature us stands for the id and the action key. The two values are wrapped as one
    // QVariant holding a list, since EmitSignal expects the signal's arguments as a single array.
    const QDBusMessage emitted = callMock(QStringLiteral("EmitSignal"),
                                          {QString(), QStringLiteral("ActionInvoked"), QStringLiteral("us"),
                                           QVariant(QVariantList{timerId, QStringLiteral("default")})});
    ASSERT_EQ(emitted.type(), QDBusMessage::ReplyMessage) << emitted.errorMessage().toStdString();
    // The server was asked about itself before the click too, so one such call in the log proves
    // nothing; the number has to grow past the one taken before the signal.
    EXPECT_TRUE(waitFor([&] { return callsOf(QStringLiteral("GetServerInformation")).size() > asked; }));

    // A new countdown withdraws the finished one's notification from the server.
    ASSERT_EQ(m_session->command(QStringLiteral("timer.start"), {{QStringLiteral("seconds"), 600}}).status, 200);
    // Other notifications may be closed as well, so the log is searched for the timer's id. A call
    // without arguments would read as id 0 and cannot match 2.
    EXPECT_TRUE(waitFor([&] {
        for (const MockCall &call : callsOf(QStringLiteral("CloseNotification"))) {
            if (call.arguments.value(0).toUInt() == timerId)
                return true;
        }
        return false;
    }));
    // A click on a notification that is not the program's does nothing, and nothing fails.
    callMock(QStringLiteral("EmitSignal"),
             {QString(), QStringLiteral("ActionInvoked"), QStringLiteral("us"),
              QVariant(QVariantList{99u, QStringLiteral("default")})});
    // There is no result to wait for when nothing should happen. Instead the test sees that the
    // process still runs and, with the next line, that it still answers with a state.
    EXPECT_TRUE(m_session->process().isRunning());
    EXPECT_FALSE(state().isEmpty());
}

TEST_F(NotificationsAppTest, FocusFollowsTheServersInhibitedProperty)
{
    startBus();
    startServer();
    // The property exists before the program starts, so its first look at the server already finds
    // Focus supported and off. The value is wrapped in a QDBusVariant because the mock's parameter
    // is itself a variant.
    const QDBusMessage added = callMock(QStringLiteral("AddProperty"),
                                        {QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Inhibited"),
                                         QVariant::fromValue(QDBusVariant(false))});
    ASSERT_EQ(added.type(), QDBusMessage::ReplyMessage) << added.errorMessage().toStdString();
    startApp(false);
    ASSERT_TRUE(waitFor([&] { return system().value(QStringLiteral("focusAvailable")).toBool(); }))
        << QJsonDocument(system()).toJson().toStdString();
    EXPECT_EQ(system().value(QStringLiteral("focusAuthorization")).toString(), QStringLiteral("authorized"));
    EXPECT_FALSE(system().value(QStringLiteral("focusEnabled")).toBool());
    EXPECT_TRUE(service(QStringLiteral("focus")).value(QStringLiteral("live")).toBool());

    // Do not disturb switched on: shown well before the 15-second poll would have found it.
    const QDBusMessage set = callServer(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
                                        {QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Inhibited"),
                                         QVariant::fromValue(QDBusVariant(true))});
    ASSERT_EQ(set.type(), QDBusMessage::ReplyMessage) << set.errorMessage().toStdString();
    EXPECT_TRUE(waitFor([&] { return system().value(QStringLiteral("focusEnabled")).toBool(); }, 8000));

    // The server leaves: Focus is unavailable, with the unavailable text.
    m_peers->killProcess(m_server);
    // When the process dies, the bus drops its connection and releases its name, which is how the
    // program can learn of it. The authorization and the message are read without a further wait,
    // so they have to change together with focusAvailable.
    EXPECT_TRUE(waitFor([&] { return !system().value(QStringLiteral("focusAvailable")).toBool(); }));
    EXPECT_EQ(system().value(QStringLiteral("focusAuthorization")).toString(), QStringLiteral("unknown"));
    EXPECT_EQ(system().value(QStringLiteral("capabilityMessages")).toObject().value(QStringLiteral("focus")).toString(),
              QStringLiteral("Do Not Disturb status is unavailable from this notification server."));
}

TEST_F(NotificationsAppTest, OtherProgramsNotificationsAreMirroredOnlyWhileAllowedAndGoOnLock)
{
    startBus();
    startServer();
    startApp();
    // Off by default: no monitor on the bus, nothing mirrored.
    EXPECT_FALSE(service(QStringLiteral("accessibility")).value(QStringLiteral("live")).toBool());
    ASSERT_TRUE(notifyFromElsewhere(QStringLiteral("Unseen"), QStringLiteral("while off")));

    mirrorOn(true);
    confirmUnlocked();
    // Mirroring needs both the preference and a lock state known to be unlocked, so the monitor is
    // expected only after mirrorOn and confirmUnlocked have both run.
    ASSERT_TRUE(waitFor([&] {
        return service(QStringLiteral("accessibility")).value(QStringLiteral("live")).toBool();
    })) << mirrorStatus().toStdString()
        << QJsonDocument(service(QStringLiteral("accessibility"))).toJson().toStdString();
    EXPECT_EQ(mirrorStatus(), attachedText());
    EXPECT_EQ(service(QStringLiteral("accessibility")).value(QStringLiteral("backend")).toString(),
              QStringLiteral("bus-monitor"));

    ASSERT_TRUE(notifyFromElsewhere(QStringLiteral("Build finished"), QStringLiteral("<b>42</b> tests passed")));
    ASSERT_TRUE(waitFor([&] { return queued(QStringLiteral("Build finished"), QStringLiteral("Builder")) == 1; }))
        << QJsonDocument(state().value(QStringLiteral("notifications")).toArray()).toJson().toStdString();
    // Checked only now because the first notification was sent earlier: with a later one already
    // in the queue, the earlier one would be there too if it had been collected.
    EXPECT_EQ(queued(QStringLiteral("Unseen"), QStringLiteral("Builder")), 0);
    EXPECT_EQ(mirrorStatus(), QStringLiteral("Mirroring readable notification banners (best effort)."));
    // The sender's markup must be gone from the queued body: <b>42</b> tests passed becomes 42
    // tests passed.
    for (const QJsonValue &entry : state().value(QStringLiteral("notifications")).toArray()) {
        if (entry.toObject().value(QStringLiteral("title")) == QStringLiteral("Build finished")) {
            EXPECT_EQ(entry.toObject().value(QStringLiteral("body")).toString(), QStringLiteral("42 tests passed"));
        }
    }

    // The program's own notification reaches the server but is not mirrored back.
    ASSERT_EQ(m_session
                  ->command(QStringLiteral("notification.post"),
                            {{QStringLiteral("title"), QStringLiteral("Own")}, {QStringLiteral("body"), QString()}})
                  .status,
              200);
    ASSERT_TRUE(waitFor([&] { return !notified(QStringLiteral("Own")).isEmpty(); }));
    // Sent after the program's own message has reached the server. Once this one is in the queue,
    // the monitor has passed the point where it would have read the other.
    ASSERT_TRUE(notifyFromElsewhere(QStringLiteral("After own"), QString()));
    ASSERT_TRUE(waitFor([&] { return queued(QStringLiteral("After own"), QStringLiteral("Builder")) == 1; }));
    EXPECT_EQ(queued(QStringLiteral("Own"), QStringLiteral("Builder")), 0);
    // The one entry is what the program queued itself when the message was posted. A mirrored copy
    // would carry the application name of the call, also Tessaryn, and raise the count to 2.
    EXPECT_EQ(queued(QStringLiteral("Own"), QStringLiteral("Tessaryn")), 1);

    // The screen locks: mirrored content goes, and nothing is collected while locked.
    ASSERT_TRUE(callSession(QStringLiteral("Lock")));
    m_locked = true;
    EXPECT_TRUE(waitFor([&] { return queued(QStringLiteral("Build finished"), QStringLiteral("Builder")) == 0; }));
    // The lock clears by origin and not the whole queue: the program's own message stays while the
    // mirrored ones go.
    EXPECT_EQ(queued(QStringLiteral("Own"), QStringLiteral("Tessaryn")), 1);
    EXPECT_TRUE(
        waitFor([&] { return !service(QStringLiteral("accessibility")).value(QStringLiteral("live")).toBool(); }));
    ASSERT_TRUE(callSession(QStringLiteral("Unlock")));
    m_locked = false;
    // The monitor has to come back by itself after the unlock, with no preference set again.
    ASSERT_TRUE(
        waitFor([&] { return service(QStringLiteral("accessibility")).value(QStringLiteral("live")).toBool(); }));

    // Switched off again: the monitor leaves the bus and nothing more is mirrored.
    mirrorOn(false);
    EXPECT_TRUE(
        waitFor([&] { return !service(QStringLiteral("accessibility")).value(QStringLiteral("live")).toBool(); }));
    EXPECT_EQ(mirrorStatus(), QStringLiteral("Notification mirroring is off."));
    ASSERT_TRUE(notifyFromElsewhere(QStringLiteral("Too late"), QString()));
    ASSERT_TRUE(waitFor([&] { return !notified(QStringLiteral("Too late")).isEmpty(); }));
    // The server already has the call at this point, so the pause only gives a wrongly running
    // monitor time to hand it on.
    QTest::qWait(500);
    EXPECT_EQ(queued(QStringLiteral("Too late"), QStringLiteral("Builder")), 0);
}

TEST_F(NotificationsAppTest, ABusThatRefusesMonitoringShowsTheUnavailableText)
{
    startBus(QStringLiteral("dbus/session-no-monitor.conf"));
    startServer();
    startApp(false);
    mirrorOn(true);
    confirmUnlocked();
    // The program goes on retrying, so the text is polled for and not expected at one moment. The
    // next check reads the reason, which is the error name the bus itself gave.
    EXPECT_TRUE(waitFor([&] {
        return mirrorStatus()
            == QStringLiteral("The notification server's messages cannot be monitored (error -25211). Retrying.");
    })) << mirrorStatus().toStdString();
    EXPECT_EQ(service(QStringLiteral("accessibility")).value(QStringLiteral("detail")).toString(),
              QStringLiteral("refused: org.freedesktop.DBus.Error.AccessDenied"));
    EXPECT_FALSE(service(QStringLiteral("accessibility")).value(QStringLiteral("live")).toBool());
    EXPECT_TRUE(m_session->process().isRunning());
}

TEST_F(NotificationsAppTest, WithoutAServerEverythingIsUnavailableUntilOneStarts)
{
    startBus();
    startApp();
    mirrorOn(true);
    confirmUnlocked();
    EXPECT_TRUE(waitFor([&] {
        return mirrorStatus() == QStringLiteral("Waiting for the desktop's notification server.");
    })) << mirrorStatus().toStdString();
    // Native notifications were switched on in the saved settings, so live being false here is due
    // to the absent server and not to the user's choice.
    EXPECT_FALSE(service(QStringLiteral("notifications")).value(QStringLiteral("live")).toBool());
    EXPECT_EQ(system().value(QStringLiteral("focusAuthorization")).toString(), QStringLiteral("unknown"));
    // Posting still queues the message in the app; the server's absence is no failure.
    ASSERT_EQ(m_session
                  ->command(QStringLiteral("notification.post"),
                            {{QStringLiteral("title"), QStringLiteral("Queued")}, {QStringLiteral("body"), QString()}})
                  .status,
              200);
    EXPECT_EQ(queued(QStringLiteral("Queued"), QStringLiteral("Tessaryn")), 1);

    // A server that starts later is picked up by every part.
    startServer();
    EXPECT_TRUE(
        waitFor([&] { return service(QStringLiteral("notifications")).value(QStringLiteral("live")).toBool(); }));
    // Waiting for this text makes sure the monitor is attached before the notification below is
    // sent; one sent earlier would pass unread.
    EXPECT_TRUE(waitFor([&] { return mirrorStatus() == attachedText(); })) << mirrorStatus().toStdString();
    ASSERT_EQ(callMock(QStringLiteral("AddProperty"),
                       {QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Inhibited"),
                        QVariant::fromValue(QDBusVariant(false))})
                  .type(),
              QDBusMessage::ReplyMessage);
    // The property is added as false and then set to true, so the program has to notice a change
    // on a server it met only while running.
    ASSERT_EQ(callServer(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
                         {QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Inhibited"),
                          QVariant::fromValue(QDBusVariant(true))})
                  .type(),
              QDBusMessage::ReplyMessage);
    EXPECT_TRUE(waitFor([&] { return system().value(QStringLiteral("focusEnabled")).toBool(); }));
    ASSERT_TRUE(notifyFromElsewhere(QStringLiteral("Late server"), QStringLiteral("hello")));
    EXPECT_TRUE(waitFor([&] { return queued(QStringLiteral("Late server"), QStringLiteral("Builder")) == 1; }));
}

TEST_F(NotificationsAppTest, ARunningServerCountsAsAllowedUntilTheUserStopsAlerts)
{
    startBus();
    startServer();
    // Never allowed nor stopped (no saved choice), and stopped by the user earlier.
    const struct
    {
        const char *name;
        QByteArray settings;
        bool sent;
    } cases[] = {
        {"no saved choice", "", true},
        {"a file without the switch", R"({"incomingURLToken": null})", true},
        {"stopped earlier", R"({"nativeNotificationsEnabled": false})", false},
    };
    // The bus and server outlast the rounds while the program is started anew in each, so the
    // server's log keeps growing. With one call per allowed countdown, before is 0, then 1, then
    // 2, and in the last round the count must stay at 2.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        startAppWith(c.settings);
        // Live tells that a server is there, not that alerts are allowed: it is expected even in
        // the round where the user had stopped them.
        ASSERT_TRUE(
            waitFor([&] { return service(QStringLiteral("notifications")).value(QStringLiteral("live")).toBool(); }));
        const QString title = QStringLiteral("Timer for ") + QLatin1StringView(c.name);
        const qsizetype before = notified(QStringLiteral("Timer finished")).size();
        ASSERT_EQ(m_session->command(QStringLiteral("timer.start"), {{QStringLiteral("seconds"), 2}}).status, 200);
        // The panel's own entry is the sign the countdown ended; the server's copy follows at once.
        ASSERT_TRUE(waitFor([&] { return queued(QStringLiteral("Timer finished"), QStringLiteral("Timer")) >= 1; }))
            << title.toStdString();
        if (c.sent) {
            EXPECT_TRUE(waitFor([&] { return notified(QStringLiteral("Timer finished")).size() > before; }))
                << QJsonDocument(state().value(QStringLiteral("errors")).toArray()).toJson().toStdString();
        } else {
            // A call that must not happen cannot be waited for. The countdown is known to have
            // ended, so a second is left for a copy to turn up.
            QTest::qWait(1000);
            EXPECT_EQ(notified(QStringLiteral("Timer finished")).size(), before);
        }
        m_session.reset();
        // Removes what the round saved, so that the next one starts from its own settings alone.
        // The session is reset first, so the program no longer uses the folder, and the folder is
        // then made again because the next start uses the same path.
        QDir(m_root.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(m_root.path()));
    }
}

TEST_F(NotificationsAppTest, AMirroredNotificationNamesItsSenderByItsDesktopEntry)
{
    startBus();
    startServer();
    // The callback gets the environment the program will run with and writes the desktop entry
    // below its XDG_DATA_HOME, so the entry is there from the start. The empty settings leave no
    // saved choice about native notifications.
    startAppWith({}, [](QProcessEnvironment &environment) {
        const QString folder = environment.value(QStringLiteral("XDG_DATA_HOME")) + QStringLiteral("/applications");
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile entry(folder + QStringLiteral("/net.thunderbird.Thunderbird.desktop"));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Thunderbird Mail\nIcon=net.thunderbird.Thunderbird\n"
                    "Exec=thunderbird %u\n");
    });
    mirrorOn(true);
    confirmUnlocked();
    ASSERT_TRUE(waitFor([&] { return mirrorStatus() == attachedText(); })) << mirrorStatus().toStdString();

    // The call's application name finds the entry: its name and icon; a name without an entry
    // is shown as the caller gave it.
    ASSERT_TRUE(
        notifyFromElsewhere(QStringLiteral("New mail"), QStringLiteral("From Ada"), QStringLiteral("Thunderbird")));
    // Its HUD names the sender before the body: it is all a user may see of it.
    ASSERT_TRUE(waitFor([&] {
        // The caller names itself Thunderbird, while the entry's Name is Thunderbird Mail. The
        // longer name in the subtitle can thus only have come from the entry.
        const QJsonObject hud = state().value(QStringLiteral("hud")).toObject();
        return hud.value(QStringLiteral("title")) == QStringLiteral("New mail")
            && hud.value(QStringLiteral("subtitle")) == QStringLiteral("Thunderbird Mail \u00B7 From Ada");
    })) << QJsonDocument(state().value(QStringLiteral("hud")).toObject()).toJson().toStdString();
    const LoopbackClient::Reply rendered = m_session->request("GET", "/render?surface=notch");
    ASSERT_EQ(rendered.status, 200) << rendered.describe();
    const QImage notch = QImage::fromData(rendered.body, "PNG");
    ASSERT_FALSE(notch.isNull());
    // The row's second line, sender and body, reaches further right than its title (the body
    // alone would not); the panel's rounded end is left out.
    const auto inkRight = [&notch](int top, int bottom) {
        // Finds the rightmost column, between top and bottom, with a pixel that is brighter than
        // 80 and not fully transparent. The bottom row is not included, so the two halves compared
        // below do not overlap; -1 means that nothing was drawn.
        int right = -1;
        for (int y = top; y < bottom; ++y) {
            for (int x = 31; x < notch.width() - 20; ++x) {
                if (qGray(notch.pixel(x, y)) > 80 && qAlpha(notch.pixel(x, y)) > 0)
                    right = std::max(right, x);
            }
        }
        return right;
    };
    // The upper half holds the title, the lower half the sender and body. If the title ended at
    // column 150, the second line would have to reach at least column 191.
    EXPECT_GT(inkRight(notch.height() / 2, notch.height()), inkRight(0, notch.height() / 2) + 40);
    ASSERT_TRUE(notifyFromElsewhere(QStringLiteral("Backup done"), QString(), QStringLiteral("Deja Dup")));
    ASSERT_TRUE(waitFor([&] {
        return queued(QStringLiteral("New mail"), QStringLiteral("Thunderbird Mail")) == 1
            && queued(QStringLiteral("Backup done"), QStringLiteral("Deja Dup")) == 1;
    })) << QJsonDocument(state().value(QStringLiteral("notifications")).toArray()).toJson().toStdString();
    for (const QJsonValue &value : state().value(QStringLiteral("notifications")).toArray()) {
        const QJsonObject entry = value.toObject();
        if (entry.value(QStringLiteral("title")) == QStringLiteral("New mail")) {
            EXPECT_EQ(entry.value(QStringLiteral("sourceIcon")).toString(),
                      QStringLiteral("net.thunderbird.Thunderbird"));
        }
        if (entry.value(QStringLiteral("title")) == QStringLiteral("Backup done")) {
            // A sender without an entry has no sourceIcon key at all, rather than an empty one.
            EXPECT_FALSE(entry.contains(QStringLiteral("sourceIcon")));
        }
    }

    // Installed while the program runs: the sender's later notifications carry its icon.
    const QString folder = m_session->process().environment().value(QStringLiteral("XDG_DATA_HOME"))
        + QStringLiteral("/applications");
    // The path comes from the environment of the running process, so the file lands in the same
    // folder the program was started with.
    QFile installed(folder + QStringLiteral("/org.gnome.DejaDup.desktop"));
    ASSERT_TRUE(installed.open(QIODevice::WriteOnly));
    installed.write("[Desktop Entry]\nType=Application\nName=Deja Dup\nIcon=org.gnome.DejaDup\nExec=deja-dup\n");
    // Closing writes out the buffered text, so the program finds a complete entry when it reads
    // the folder again.
    installed.close();
    // Looks at every entry with this title, because earlier tries may have left some in the queue
    // without an icon. One that has it is enough.
    const auto iconShown = [&] {
        for (const QJsonValue &value : state().value(QStringLiteral("notifications")).toArray()) {
            const QJsonObject entry = value.toObject();
            if (entry.value(QStringLiteral("title")) == QStringLiteral("Backup checked")
                && entry.value(QStringLiteral("sourceIcon")) == QStringLiteral("org.gnome.DejaDup"))
                return true;
        }
        return false;
    };
    // The folders are read again a moment after they change: a few tries, one notification each.
    bool shown = false;
    // Each try pauses a second and then waits up to two more, so ten tries give the program about
    // half a minute to notice the new file. A new notification is sent every time because an entry
    // already queued is not expected to gain an icon later.
    for (int attempt = 0; attempt < 10 && !shown; ++attempt) {
        QTest::qWait(1000);
        ASSERT_TRUE(notifyFromElsewhere(QStringLiteral("Backup checked"), QString(), QStringLiteral("Deja Dup")));
        shown = waitFor(iconShown, 2000);
    }
    EXPECT_TRUE(shown) << QJsonDocument(state().value(QStringLiteral("notifications")).toArray()).toJson().toStdString();

    // Mirrored entries still go when the screen locks, whatever their sender.
    ASSERT_TRUE(callSession(QStringLiteral("Lock")));
    m_locked = true;
    EXPECT_TRUE(waitFor([&] {
        return queued(QStringLiteral("New mail"), QStringLiteral("Thunderbird Mail")) == 0
            && queued(QStringLiteral("Backup done"), QStringLiteral("Deja Dup")) == 0;
    }));
}

TEST_F(NotificationsAppTest, TheLockMirroringAndHeadsetBatteriesNeedNoPrivateIntegrationSwitch)
{
    // The switch off, and a file from before it existed, which reads it as off.
    const struct
    {
        const char *name;
        QByteArray preferences;
    } cases[] = {
        {"switch off",
         R"({"enablePrivateAPIs": false, "mirrorSystemNotifications": true, "enableNotifications": true})"},
        {"key missing", R"({"mirrorSystemNotifications": true, "enableNotifications": true})"},
    };
    startBus();
    startServer();
    // The headset sits on the shared system bus and is added once for both rounds; TearDown takes
    // its adapter away again.
    connectHeadset(QStringLiteral("Headset"), 64);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The preferences are written as a file and not set through mirrorOn, which would turn
        // enablePrivateAPIs on and defeat the purpose of the test.
        ASSERT_TRUE(startOnDesktopHost({m_busPeer->address}, {{QStringLiteral("preferences.json"), c.preferences}}));
        // The default of true makes a missing key fail the check, so it passes only when the
        // program really reports the switch as off.
        EXPECT_FALSE(state()
                         .value(QStringLiteral("preferences"))
                         .toObject()
                         .value(QStringLiteral("enablePrivateAPIs"))
                         .toBool(true));

        // BlueZ's battery of the connected headset.
        EXPECT_TRUE(waitFor([&] {
            // The -1 and the size check keep a missing percentage or a second battery from
            // passing. The expected 64 is the value given to connectHeadset.
            const QJsonArray batteries = system().value(QStringLiteral("accessoryBatteries")).toArray();
            return batteries.size() == 1
                && batteries.first().toObject().value(QStringLiteral("label")) == QStringLiteral("Headset")
                && batteries.first().toObject().value(QStringLiteral("percentage")).toInt(-1) == 64;
        })) << QJsonDocument(system()).toJson().toStdString();

        // logind's lock takes the panel off the screen, and its unlock brings it back.
        ASSERT_TRUE(waitFor([&] { return panelShown(); }));
        ASSERT_TRUE(callSession(QStringLiteral("Lock")));
        m_locked = true;
        EXPECT_TRUE(waitFor([&] { return system().value(QStringLiteral("isLocked")).toBool() && !panelShown(); }))
            << QJsonDocument(system()).toJson().toStdString();
        ASSERT_TRUE(callSession(QStringLiteral("Unlock")));
        m_locked = false;
        // This lock and unlock also give the mirror the change of lock state it waits for, so
        // confirmUnlocked is not needed here.
        EXPECT_TRUE(waitFor([&] {
            const QJsonObject s = system();
            return s.value(QStringLiteral("lockStateKnown")).toBool() && !s.value(QStringLiteral("isLocked")).toBool()
                && panelShown();
        }));

        // Another program's notification is mirrored.
        ASSERT_TRUE(waitFor([&] { return mirrorStatus() == attachedText(); })) << mirrorStatus().toStdString();
        ASSERT_TRUE(notifyFromElsewhere(QStringLiteral("Build finished"), QStringLiteral("All green")));
        EXPECT_TRUE(waitFor([&] { return queued(QStringLiteral("Build finished"), QStringLiteral("Builder")) == 1; }))
            << mirrorStatus().toStdString();
        // Ends this round's program, so the next one starts fresh and reads its own preferences
        // file.
        m_session.reset();
    }
}
