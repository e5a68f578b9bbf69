#pragma once

#include "Base/Clock.h"
#include "Base/Paths.h"
#include "Base/Scheduler.h"
#include "Control/DevelopmentServer.h"
#include "TestSupport/PrivateFiles.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>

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
// with its descriptor in the data directory of `paths`; it writes nothing to standard error.
inline std::unique_ptr<DevelopmentServer> listeningOn(quint16 port, Scheduler &scheduler, const Clock &clock,
                                                      const Paths &paths)
{
    DevelopmentServer::Environment environment;
    environment.scheduler = &scheduler;
    environment.clock = &clock;
    environment.arguments = {QStringLiteral("tessaryn"), QStringLiteral("--control-port"), QString::number(port)};
    environment.paths = &paths;
    environment.standardError = [](const QByteArray &) {};
    return std::make_unique<DevelopmentServer>(std::move(environment), port);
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
