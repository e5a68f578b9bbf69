/*
 * Applies the first rule that matches: launch kind, then scenario, then the environment variable.
 * An unknown value there sets the note but still ends at the desktop host, as an empty one does.
 */
#include "App/HostChoice.h"

HostChoice::Host HostChoice::choose(const QProcessEnvironment &environment, bool developmentLaunch, bool hasScenario,
                                    QString *error)
{
    if (!developmentLaunch)
        return Host::desktop;
    if (hasScenario)
        return Host::simulated;
    const QString named = environment.value(variable());
    if (named == QLatin1StringView("simulated"))
        return Host::simulated;
    if (!named.isEmpty() && named != QLatin1StringView("linux"))
        *error = QStringLiteral("%1 must be \"simulated\" or \"linux\"; \"%2\" is ignored.").arg(variable(), named);
    return Host::desktop;
}
