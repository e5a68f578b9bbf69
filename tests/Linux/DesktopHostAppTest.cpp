/*
 * Launches the program under test on a desktop host and reads its state back. A test calls
 * startOnDesktopHost after SetUp has created the peers; it builds the session, writes the saved
 * files, fills in the environment and launches last. TearDown undoes a lock while the peers that
 * can send the call still exist.
 */
#include "DesktopHostAppTest.h"

#include "TestSupport/PrivateFiles.h"

namespace DesktopHostApp {

void useBuses(QProcessEnvironment &environment, const DesktopHostBuses &buses)
{
    environment.insert(QStringLiteral("TESSARYN_HOST"), QStringLiteral("linux"));
    for (const auto &[variable, value] :
         {std::pair{"DBUS_SESSION_BUS_ADDRESS", &buses.session}, std::pair{"DBUS_SYSTEM_BUS_ADDRESS", &buses.system},
          std::pair{"XDG_SESSION_ID", &buses.logindSession}}) {
        // An empty address is not inserted, so the environment keeps whatever it already held for
        // that variable.
        if (!value->isEmpty())
            environment.insert(QString::fromLatin1(variable), *value);
    }
}

::testing::AssertionResult start(ControlSession &session)
{
    if (session.start())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << session.startFailure().toStdString();
}

void saveBeforeStart(ControlSession &session, const QString &name, const QByteArray &bytes)
{
    PrivateFiles::writeFile(session.dataDirectory() + u'/' + name, bytes);
}

QJsonObject service(ControlSession &session, const QString &name)
{
    // An absent level turns into an empty object, so an unknown service gives {}.
    return session.state()
        .value(QStringLiteral("hostBackend"))
        .toObject()
        .value(QStringLiteral("services"))
        .toObject()
        .value(name)
        .toObject();
}

} // namespace DesktopHostApp

void DesktopHostAppTest::SetUp()
{
    // A skip or failure returns from here with m_peers still null, which is why TearDown tests it.
    TESSARYN_NEED_DESKTOP_PEERS();
    ASSERT_TRUE(m_root.isValid());
    m_peers = std::make_unique<DesktopPeers>();
}

void DesktopHostAppTest::TearDown()
{
    // The lock stand-in is shared by every test: leave it unlocked.
    if (m_locked && m_peers)
        callSession(QStringLiteral("Unlock"));
    // The session goes first because the peers' destructor kills private buses it may be using.
    m_session.reset();
    m_peers.reset();
}

::testing::AssertionResult
DesktopHostAppTest::startOnDesktopHost(const DesktopHostBuses &buses, const SavedFiles &saved,
                                       const std::function<void(QProcessEnvironment &)> &prepare)
{
    m_session = std::make_unique<ControlSession>(m_sessionRoot.isEmpty() ? m_root.path() : m_sessionRoot);
    for (const auto &[name, bytes] : saved)
        DesktopHostApp::saveBeforeStart(*m_session, name, bytes);
    QProcessEnvironment &environment = m_session->process().environment();
    DesktopHostApp::useBuses(environment, buses);
    if (prepare)
        prepare(environment);
    return DesktopHostApp::start(*m_session);
}

void PrivateSystemBusAppTest::SetUp()
{
    DesktopHostAppTest::SetUp();
    // A return inside the base SetUp does not end this one, and m_peers may be null.
    if (IsSkipped() || HasFatalFailure())
        return;
    m_systemBus = m_peers->startBus(QStringLiteral("dbus/system.conf"));
    ASSERT_NE(m_systemBus, nullptr);
}
