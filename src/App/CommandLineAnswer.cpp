/*
 * Decides from the arguments and the environment whether a start ends at once, and with which text
 * and exit status. The checks run in a fixed order and the first that applies wins: help, version,
 * an unknown option, then a missing display. Nothing is printed here; the caller gets the texts in
 * a Reply, or nothing when the start should go on. The display check sees the environment only
 * after the toolkit's own options have been applied to it.
 */
#include "App/CommandLineAnswer.h"

#include "App/LaunchArguments.h"
#include "App/ToolkitOptions.h"

namespace {

// The variable's text as a terminal may show it: printable, and short.
QString shown(const QString &value)
{
    QString text;
    // Control characters such as a newline or an escape become "?", so the value cannot break the
    // one-line message or steer the terminal. The cut at 80 counts UTF-16 units, and each half of
    // a surrogate pair is replaced on its own.
    for (const QChar c : value.left(80))
        text.append(c.isPrint() ? c : QChar(u'?'));
    return text;
}

} // namespace

std::optional<CommandLineAnswer::Reply> CommandLineAnswer::answer(const LaunchArguments &arguments,
                                                                  const QString &version,
                                                                  const QProcessEnvironment &environment,
                                                                  const XDisplayCheck &xDisplayAnswers)
{
    // Asked before the unknown options, so "--help" next to a mistyped option still prints the
    // help with status 0, and it works without a display.
    if (arguments.wantsHelp())
        return Reply{0, help(), {}};
    if (arguments.wantsVersion())
        return Reply{0, QStringLiteral("Tessaryn %1\n").arg(version), {}};
    // A mistyped option starts no panel: the user meant something else.
    if (!arguments.unknownOptions().isEmpty())
        return Reply{2,
                     {},
                     QStringLiteral("tessaryn: unknown option \"%1\"\n").arg(shown(arguments.unknownOptions().first()))
                         + usage() + QStringLiteral("Try \"tessaryn --help\" for more information.\n")};
    // The toolkit's own "-platform" and "-display" choose over the environment.
    const QString missing = missingDisplay(ToolkitOptions(arguments.arguments()).applied(environment), xDisplayAnswers);
    // Status 1 tells a missing display from the status 2 of a wrong command line.
    if (!missing.isEmpty())
        return Reply{1, {}, QStringLiteral("tessaryn: %1\n").arg(missing)};
    return std::nullopt;
}

QString CommandLineAnswer::usage()
{
    return QStringLiteral("Usage: tessaryn [--no-onboarding] [--control-port PORT] [--] [FILE|LINK]...\n"
                          "       tessaryn --help | --version\n");
}

QString CommandLineAnswer::help()
{
    return usage()
        + QStringLiteral("\n"
                         "A live panel at the top of the display: now playing, a timer, the calendar, a clock,\n"
                         "indicators for volume, brightness and battery, a file tray, notifications and the weather.\n"
                         "Files given here go to the file tray, and tessaryn: links to the copy that runs.\n"
                         "\n"
                         "  --no-onboarding       do not show the first-run window\n"
                         "  --control-port PORT   start the loopback control server on PORT (for test tools)\n"
                         "  --                    every later argument is a file or link\n"
                         "  --help                print this help and exit\n"
                         "  --version             print the version and exit\n"
                         "\n"
                         "The toolkit's own options (-platform NAME, -display DISPLAY, …) are taken as well.\n");
}

QString CommandLineAnswer::missingDisplay(const QProcessEnvironment &environment, const XDisplayCheck &xDisplayAnswers)
{
    // QT_QPA_PLATFORM may list several platforms to try ("wayland;xcb").
    const QString platform = environment.value(QStringLiteral("QT_QPA_PLATFORM"));
    // An unset variable allows both window systems. "wayland;xcb" allows both too, "xcb" only X,
    // and "offscreen" neither, which ends the check below with no complaint.
    const bool mayUseX = platform.isEmpty() || platform.contains(QLatin1StringView("xcb"));
    const bool mayUseWayland = platform.isEmpty() || platform.contains(QLatin1StringView("wayland"));
    if (!mayUseX && !mayUseWayland)
        return {};
    // Whether a compositor answers is asked when the window system is chosen.
    if (mayUseWayland
        && (!environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty()
            || environment.contains(QStringLiteral("WAYLAND_SOCKET"))))
        return {};
    const QString display = environment.value(QStringLiteral("DISPLAY"));
    // No Wayland variable was found above, so a platform list without xcb has nothing left to try,
    // whatever DISPLAY says.
    if (!mayUseX)
        return QStringLiteral("no Wayland display to show the panel on (WAYLAND_DISPLAY is not set).");
    if (display.isEmpty() && mayUseWayland)
        return QStringLiteral("no display to show the panel on (neither DISPLAY nor WAYLAND_DISPLAY is set).");
    if (display.isEmpty())
        return QStringLiteral("no X display to show the panel on (DISPLAY is not set).");
    // Comes last because the callback needs a DISPLAY value to ask about; it is not called when
    // Wayland variables have already settled the matter.
    if (!xDisplayAnswers(display))
        return QStringLiteral("the X display \"%1\" does not answer.").arg(shown(display));
    return {};
}
