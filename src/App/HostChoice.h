#pragma once

#include <QtCore/QProcessEnvironment>
#include <QtCore/QString>

// Which host serves this launch. A development launch with a scenario runs the simulated host
// that the scenario scripts; a development launch may also name a host in TESSARYN_HOST
// ("simulated" or "linux"), which scripted tests and the demo use. Every other launch runs on the
// desktop's real services.
namespace HostChoice {

enum class Host { simulated, desktop };

inline QString variable() { return QStringLiteral("TESSARYN_HOST"); }

// `error` receives a note for a value that is not understood (the default then stands).
Host choose(const QProcessEnvironment &environment, bool developmentLaunch, bool hasScenario, QString *error);

} // namespace HostChoice
