#pragma once

#include "Base/Clock.h"
#include "Base/Paths.h"
#include "Base/Scheduler.h"
#include "Control/DevelopmentServer.h"
#include "TestSupport/LoopbackPorts.h"
#include "TestSupport/PrivateFiles.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <optional>

// The control server as the tests of its routes serve it.
namespace ControlServers {

// Paths whose data directory, which receives the control descriptor, is "<root>/data".
inline std::unique_ptr<Paths> pathsUnder(const QString &root)
{
    return std::make_unique<Paths>(
        BundleInfo(),
        PrivateFiles::environment({{Paths::DataDirectoryVariable, (root + QStringLiteral("/data")).toUtf8()}}));
}

// The server as `tessaryn --control-port <port>` makes it, on the test's scheduler and clock,
// with its descriptor in the data directory of `paths`; it writes nothing to standard error, and
// hands what it would publish for the user to `publishError` when given.
inline std::unique_ptr<DevelopmentServer> listeningOn(quint16 port, Scheduler &scheduler, const Clock &clock,
                                                      const Paths &paths,
                                                      std::function<void(const QString &)> publishError = {})
{
    DevelopmentServer::Environment environment;
    environment.scheduler = &scheduler;
    environment.clock = &clock;
    environment.arguments = {QStringLiteral("tessaryn"), QStringLiteral("--control-port"), QString::number(port)};
    environment.paths = &paths;
    environment.publishError = std::move(publishError);
    environment.standardError = [](const QByteArray &) {};
    return std::make_unique<DevelopmentServer>(std::move(environment), port);
}

// Starts `server` and lets `pump` hand it its listener's outcome; `published` is what the server
// has published for the user by then. When it does not listen, `seen` says why.
inline LoopbackPorts::Attempt startListening(DevelopmentServer &server, const std::function<void()> &pump,
                                             const std::function<QString()> &published, QString *seen)
{
    if (const std::optional<QString> refusal = server.start()) {
        *seen = *refusal;
        return LoopbackPorts::Attempt::failed;
    }
    pump();
    if (server.isStarted())
        return LoopbackPorts::Attempt::listening;
    *seen = published();
    return seen->contains(QStringLiteral("Address already in use")) ? LoopbackPorts::Attempt::portInUse
                                                                    : LoopbackPorts::Attempt::failed;
}

// The server of listeningOn, listening on a port LoopbackPorts picks, and on another while one
// turns out to be taken. `prepare` readies each server tried before it starts (its routes); the
// server tried last is returned all the same, so that what `prepare` tied to it goes before it.
// `port` is the port it listens on, 0 with `why` when none took.
inline std::unique_ptr<DevelopmentServer> listeningOnSomePort(Scheduler &scheduler, const Clock &clock,
                                                              const Paths &paths,
                                                              const std::function<void(DevelopmentServer &)> &prepare,
                                                              const std::function<void()> &pump, quint16 *port,
                                                              QString *why)
{
    std::unique_ptr<DevelopmentServer> server;
    *port = LoopbackPorts::onSomePort(
        [&](quint16 candidate, QString *seen) {
            auto published = std::make_shared<QString>();
            auto next = listeningOn(candidate, scheduler, clock, paths,
                                    [published](const QString &message) { *published += message; });
            prepare(*next);
            // The last server goes only once what `prepare` tied to it has moved to the next.
            server = std::move(next);
            return startListening(
                *server, pump, [published] { return *published; }, seen);
        },
        why);
    return server;
}

// The server of a test that drives the control objects directly and never lets it listen.
inline std::unique_ptr<DevelopmentServer> unstarted(Scheduler &scheduler, const Clock &clock, const Paths &paths)
{
    DevelopmentServer::Environment environment;
    environment.scheduler = &scheduler;
    environment.clock = &clock;
    environment.paths = &paths;
    return std::make_unique<DevelopmentServer>(std::move(environment), 8080);
}

} // namespace ControlServers
