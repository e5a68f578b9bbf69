#pragma once

#include "DesktopPeers.h"
#include "TestSupport/App/ControlSession.h"

#include <QtCore/QByteArray>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// What the built program on the desktop host talks to: a bus address or "disabled:" each, and
// the logind session it takes for its own. Empty leaves the program without it (no bus, no
// session), as AppProcess starts it.
struct DesktopHostBuses
{
    QString session = DesktopPeers::sessionAddress();
    QString system = DesktopPeers::systemAddress();
    QString logindSession = DesktopPeers::logindSession();
};

// The built program started on the desktop host and checked from outside through its control
// server, as the app tests run it.
namespace DesktopHostApp {

// TESSARYN_HOST=linux and the buses in `environment`.
void useBuses(QProcessEnvironment &environment, const DesktopHostBuses &buses);
// Starts the program of `session`; when it did not come up, its standard error says why.
::testing::AssertionResult start(ControlSession &session);
// The file `name` in the data directory, as a user's earlier run left it there.
void saveBeforeStart(ControlSession &session, const QString &name, const QByteArray &bytes);
// The host's report of one of its services ("session", "power", "calendarStore", ...).
QJsonObject service(ControlSession &session, const QString &name);

} // namespace DesktopHostApp

// The shared part of the app tests against the desktop peers: their check (a skip, or a failure
// under scripts/test), a private root for the program's home and data, and the program started
// on the desktop host. A test that locks the shared logind session sets m_locked until it unlocks
// it; the end of the test unlocks it otherwise.
class DesktopHostAppTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Files by name, saved in the data directory before the program starts.
    using SavedFiles = QList<QPair<QString, QByteArray>>;
    // Starts the program in a new m_session in m_sessionRoot (m_root when empty) against `buses`,
    // with `saved` in its data directory; `prepare` adds to its environment last.
    ::testing::AssertionResult startOnDesktopHost(const DesktopHostBuses &buses = {}, const SavedFiles &saved = {},
                                                  const std::function<void(QProcessEnvironment &)> &prepare = {});
    QJsonObject service(const QString &name) { return DesktopHostApp::service(*m_session, name); }
    bool callSession(const QString &method) { return m_peers->callLogindSession(method); }

    QTemporaryDir m_root;
    std::unique_ptr<DesktopPeers> m_peers;
    QString m_sessionRoot;
    std::unique_ptr<ControlSession> m_session;
    bool m_locked = false;
};

// The same with a system bus of the test's own (m_systemBus), for system services that a test
// starts, ends or floods where the shared stand-ins must stay as they are.
class PrivateSystemBusAppTest : public DesktopHostAppTest
{
protected:
    void SetUp() override;

    DesktopPeers::Bus *m_systemBus = nullptr;
};
