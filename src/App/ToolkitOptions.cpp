/*
 * Recognises toolkit options by matching arguments against three fixed tables, split by how an
 * option carries its value: in the next argument, not at all, or after "=". span() turns a match
 * into a count of arguments; the constructor walks the list by that count, keeping the platform
 * and display values it passes. applied() then writes those values into a copy of an environment.
 * An argument no table knows counts as 0 and is stepped over.
 */
#include "App/ToolkitOptions.h"

#include <array>

namespace {

// The options of Qt's application objects and of its X11 platform, without their first dash.
constexpr std::array<QLatin1StringView, 15> WithValue{
    QLatin1StringView("-platform"),
    QLatin1StringView("-platformpluginpath"),
    QLatin1StringView("-platformtheme"),
    QLatin1StringView("-plugin"),
    QLatin1StringView("-qwindowgeometry"),
    QLatin1StringView("-qwindowicon"),
    QLatin1StringView("-qwindowtitle"),
    QLatin1StringView("-session"),
    QLatin1StringView("-style"),
    QLatin1StringView("-stylesheet"),
    QLatin1StringView("-display"),
    QLatin1StringView("-geometry"),
    QLatin1StringView("-title"),
    QLatin1StringView("-icon"),
    QLatin1StringView("-name"),
};
constexpr std::array<QLatin1StringView, 6> Alone{
    QLatin1StringView("-reverse"), QLatin1StringView("-widgetcount"), QLatin1StringView("-testability"),
    QLatin1StringView("-nograb"),  QLatin1StringView("-dograb"),      QLatin1StringView("-sync"),
};
// Those that carry their value after "=" in the same argument.
constexpr std::array<QLatin1StringView, 5> Joined{
    QLatin1StringView("-style="),   QLatin1StringView("-stylesheet="), QLatin1StringView("-qmljsdebugger="),
    QLatin1StringView("-dialogs="), QLatin1StringView("-fontengine="),
};

// Qt reads "--platform" as "-platform"; a lone "-" or "--" is no option of its own.
QStringView withOneDash(const QString &argument)
{
    // The result is a view into `argument`, so the caller's string must outlive it.
    QStringView option(argument);
    if (option.startsWith(QLatin1StringView("--")) && option.size() > 2)
        option = option.mid(1);
    return option;
}

} // namespace

int ToolkitOptions::span(const QStringList &arguments, qsizetype index)
{
    const QStringView option = withOneDash(arguments.at(index));
    // "---style" still has two dashes after the trim and is refused here with "-" and "--"; the
    // size test also guards at(1).
    if (option.size() < 2 || option.front() != u'-' || option.at(1) == u'-')
        return 0;
    for (const QLatin1StringView known : WithValue) {
        // As the last argument, "-platform" has no value to claim and spans 1.
        if (option == known)
            return index + 1 < arguments.size() ? 2 : 1;
    }
    for (const QLatin1StringView known : Alone) {
        if (option == known)
            return 1;
    }
    for (const QLatin1StringView known : Joined) {
        if (option.startsWith(known))
            return 1;
    }
    return 0;
}

ToolkitOptions::ToolkitOptions(const QStringList &arguments)
{
    // Qt takes its options wherever they stand, after "--" too.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const int taken = span(arguments, i);
        // Only a span of 2 guarantees that i + 1 exists.
        if (taken == 2) {
            const QStringView option = withOneDash(arguments.at(i));
            if (option == QLatin1StringView("-platform"))
                m_platform = arguments.at(i + 1);
            else if (option == QLatin1StringView("-display"))
                m_display = arguments.at(i + 1);
        }
        // The loop adds one more, so "-platform xcb" moves i by 2 and "xcb" is never read as an
        // option.
        i += std::max(taken, 1) - 1;
    }
}

QProcessEnvironment ToolkitOptions::applied(QProcessEnvironment environment) const
{
    // Without the option, the environment's own entry stays as it was.
    if (m_platform)
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), *m_platform);
    if (m_display)
        environment.insert(QStringLiteral("DISPLAY"), *m_display);
    return environment;
}
