/*
 * Checks what the program answers to help, version, unknown options and a missing display. One
 * test runs the built program and compares its exit code and both output streams; the others call
 * `CommandLineAnswer` directly with arguments, an environment and a function that says whether an
 * X display answers, so they need no real display. No reply means that the start goes on. A reply
 * carries exit code 0 for help or version, 1 for a missing display and 2 for an unknown option.
 * Each test walks a table of cases and labels its failures with the arguments or the environment.
 */
#include "App/CommandLineAnswer.h"

#include "App/LaunchArguments.h"
#include "Base/BundleInfo.h"
#include "TestSupport/App/AppProcess.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

// What a start answers before the toolkit needs a display: the built program run without one, as
// `tessaryn --version` over a plain terminal login runs, and the rules behind it.

namespace {

// Compared whole with the error text, line break included, both for the built program and for the
// direct calls.
const QString NoDisplay = QStringLiteral(
    "tessaryn: no display to show the panel on (neither DISPLAY nor WAYLAND_DISPLAY is set).\n");

// Puts a program path in front, as a real argument list has one. The second constructor argument
// is the directory that relative file names are resolved against: "a.txt" becomes /home/ada/a.txt.
LaunchArguments argumentsOf(QStringList rest)
{
    rest.prepend(QStringLiteral("/usr/bin/tessaryn"));
    return LaunchArguments(rest, QStringLiteral("/home/ada"));
}

// Begins with an empty environment instead of the system's, so a DISPLAY set on the machine
// running the tests cannot change a case.
QProcessEnvironment environment(std::initializer_list<std::pair<const char *, const char *>> variables)
{
    QProcessEnvironment result;
    for (const auto &[name, value] : variables)
        result.insert(QLatin1StringView(name), QLatin1StringView(value));
    return result;
}

} // namespace

TEST(CommandLineAnswerTest, HelpAndVersionAnswerWithoutADisplayAndAStartWithoutOneSaysSoInOneLine)
{
    // Taken from the build, so the expected line follows the version the program was built with.
    const QString version = QStringLiteral("Tessaryn %1\n").arg(BundleInfo::fromBuild().shortVersion());
    const struct
    {
        QStringList arguments;
        const char *display; // DISPLAY, when set
        int exitCode;
        QString output; // a prefix of standard output
        // The whole of standard error, where `output` is just a prefix. Empty means that nothing
        // may be written there.
        QString error;
    } cases[] = {
        {{QStringLiteral("--version")}, nullptr, 0, version, {}},
        {{QStringLiteral("--help")}, nullptr, 0, QStringLiteral("Usage: tessaryn [--no-onboarding]"), {}},
        {{}, nullptr, 1, {}, NoDisplay},
        {{QStringLiteral("--no-onboarding")},
         ":987",
         1,
         {},
         QStringLiteral("tessaryn: the X display \":987\" does not answer.\n")},
        // Refused before the display is looked for.
        {{QStringLiteral("--verison")},
         nullptr,
         2,
         {},
         QStringLiteral("tessaryn: unknown option \"--verison\"\n") + CommandLineAnswer::usage()
             + QStringLiteral("Try \"tessaryn --help\" for more information.\n")},
    };
    for (const auto &c : cases) {
        // A null `display` makes an empty view, so the label then ends in "DISPLAY=".
        const QString label = c.arguments.join(u' ') + QStringLiteral(" DISPLAY=") + QLatin1StringView(c.display);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        AppProcess app(home.path());
        // With a platform such as "offscreen" the program would need no display, and the cases
        // that expect the display errors would start up instead.
        app.environment().remove(QStringLiteral("QT_QPA_PLATFORM"));
        if (c.display)
            app.environment().insert(QStringLiteral("DISPLAY"), QLatin1StringView(c.display));
        ASSERT_TRUE(app.run(c.arguments)) << label.toStdString();
        // Told apart from the exit code because a toolkit that finds no display aborts, which
        // counts as a crash and not as a normal exit.
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << label.toStdString();
        EXPECT_EQ(app.exitCode(), c.exitCode) << label.toStdString();
        const QString output = QString::fromLocal8Bit(app.standardOutput());
        // Each string starts with the empty string, so a case that expects no output needs its own
        // check; the prefix test would accept anything.
        EXPECT_TRUE(c.output.isEmpty() ? output.isEmpty() : output.startsWith(c.output))
            << label.toStdString() << ": " << output.toStdString();
        // The program's own line alone: nothing of the toolkit's abort.
        EXPECT_EQ(QString::fromLocal8Bit(app.standardError()), c.error) << label.toStdString();
    }
}

TEST(CommandLineAnswerTest, HelpAndVersionAreOptionsOnlyBeforeTheEndOfOptions)
{
    const QProcessEnvironment none;
    // Says yes to any X display, so an error in this test can only mean that none was named.
    const auto answers = [](const QString &) { return true; };
    const struct
    {
        QStringList arguments;
        // Compared as a prefix: the help text goes on after "Usage: tessaryn", while the version
        // is given here with its line break.
        const char *answer; // the start of standard output, or nothing where the start goes on
    } cases[] = {
        {{QStringLiteral("--version")}, "Tessaryn 1.2\n"},
        {{QStringLiteral("a.txt"), QStringLiteral("--version")}, "Tessaryn 1.2\n"},
        {{QStringLiteral("--no-onboarding"), QStringLiteral("--help"), QStringLiteral("a.txt")}, "Usage: tessaryn"},
        // Help wins over the version.
        {{QStringLiteral("--version"), QStringLiteral("--help")}, "Usage: tessaryn"},
        // After "--" they are files, and the port's value is the port's.
        {{QStringLiteral("--"), QStringLiteral("--version")}, nullptr},
        {{QStringLiteral("--control-port"), QStringLiteral("--help")}, nullptr},
        {{QStringLiteral("--no-onboarding"), QStringLiteral("a.txt")}, nullptr},
    };
    for (const auto &c : cases) {
        const std::string label = c.arguments.join(u' ').toStdString();
        // The version is handed in here, which is why the table can say "Tessaryn 1.2" whatever
        // the build's version is.
        const auto reply = CommandLineAnswer::answer(argumentsOf(c.arguments), QStringLiteral("1.2"), none, answers);
        ASSERT_TRUE(reply) << label;
        if (c.answer) {
            EXPECT_EQ(reply->exitCode, 0) << label;
            EXPECT_TRUE(reply->output.startsWith(QLatin1StringView(c.answer)))
                << label << ": " << reply->output.toStdString();
            EXPECT_TRUE(reply->error.isEmpty()) << label;
        } else {
            // No display in `none`: a start that goes on ends there.
            EXPECT_EQ(reply->exitCode, 1) << label;
            EXPECT_TRUE(reply->output.isEmpty()) << label;
            EXPECT_EQ(reply->error, NoDisplay) << label;
        }
    }
    EXPECT_FALSE(CommandLineAnswer::answer(argumentsOf({}), QStringLiteral("1.2"),
                                           environment({{"QT_QPA_PLATFORM", "offscreen"}}), answers))
        << "a start with a display goes on";
}

TEST(CommandLineAnswerTest, AnUnknownOptionIsRefusedWithTheUsageWhileTheToolkitsOwnPass)
{
    const auto answers = [](const QString &) { return true; };
    // The offscreen platform needs no display, so a reply in this test can only be about an
    // option.
    const QProcessEnvironment display = environment({{"QT_QPA_PLATFORM", "offscreen"}});
    const struct
    {
        QStringList arguments;
        // Given as the error shows it, which can differ from the argument: the escape character
        // comes out as "?". Of several unknown options the first is named, so "--no-onbaording"
        // appears and "-x" does not. Option names match exactly, in letter case and without an
        // attached value: "--HELP" and "--help=1" are both unknown.
        const char *refused; // the option named, or nothing where the start goes on
    } cases[] = {
        {{QStringLiteral("--verison")}, "--verison"},
        {{QStringLiteral("-h")}, "-h"},
        {{QStringLiteral("-v")}, "-v"},
        {{QStringLiteral("--HELP")}, "--HELP"},
        {{QStringLiteral("--help=1")}, "--help=1"},
        {{QStringLiteral("--control-port=80")}, "--control-port=80"},
        {{QStringLiteral("a.txt"), QStringLiteral("--no-onbaording"), QStringLiteral("-x")}, "--no-onbaording"},
        // Shown as a terminal may show it.
        {{QStringLiteral("--\x1b[2Jx")}, "--?[2Jx"},
        // The toolkit's options, with one dash or two, and their values are no files.
        {{QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("-reverse")}, nullptr},
        {{QStringLiteral("--platform"), QStringLiteral("offscreen"), QStringLiteral("-style=Fusion")}, nullptr},
        {{QStringLiteral("-display"), QStringLiteral(":0"), QStringLiteral("-qwindowtitle"), QStringLiteral("-x")},
         nullptr},
        // A file named like an option after the end of options; the port's value is the port's.
        {{QStringLiteral("--"), QStringLiteral("--verison")}, nullptr},
        {{QStringLiteral("--control-port"), QStringLiteral("-v")}, nullptr},
    };
    for (const auto &c : cases) {
        const std::string label = c.arguments.join(u' ').toStdString();
        const LaunchArguments arguments = argumentsOf(c.arguments);
        const auto reply = CommandLineAnswer::answer(arguments, QStringLiteral("1.2"), display, answers);
        // The start goes on, so there is no reply to look into; the parsed arguments must agree
        // and report no unknown option.
        if (!c.refused) {
            EXPECT_FALSE(reply) << label << ": " << (reply ? reply->error.toStdString() : std::string());
            EXPECT_TRUE(arguments.unknownOptions().isEmpty()) << label;
            continue;
        }
        // Ends the test here if there is no reply, since the lines below read through it.
        ASSERT_TRUE(reply) << label;
        EXPECT_EQ(reply->exitCode, 2) << label;
        EXPECT_TRUE(reply->output.isEmpty()) << label;
        // Three parts in a fixed order: the sentence naming the option, the usage text and the
        // hint about help.
        EXPECT_EQ(reply->error,
                  QStringLiteral("tessaryn: unknown option \"%1\"\n").arg(QString::fromUtf8(c.refused))
                      + CommandLineAnswer::usage() + QStringLiteral("Try \"tessaryn --help\" for more information.\n"))
            << label;
    }
    // Their values are the toolkit's, never files to open.
    EXPECT_EQ(argumentsOf({QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("-display"),
                           QStringLiteral(":3"), QStringLiteral("a.txt")})
                  .urls(),
              QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/home/ada/a.txt"))});
}

TEST(CommandLineAnswerTest, TheToolkitsPlatformAndDisplayOptionsChooseOverTheEnvironment)
{
    // Filled by the function below with each display it is asked about, so a case can check which
    // displays were tried as well as the outcome. Only ":0" answers.
    QStringList asked;
    const auto answers = [&asked](const QString &display) {
        asked.append(display);
        return display == QLatin1StringView(":0");
    };
    const struct
    {
        QStringList arguments;
        QProcessEnvironment environment;
        int exitCode; // 0 where the start goes on
        // The displays tried, in order; an empty list means that none was. With "-display :7" and
        // DISPLAY=:0 the list is ":7" alone and the start fails, though ":0" would have answered:
        // the option replaces the variable and does not fall back to it.
        QStringList asked;
    } cases[] = {
        {{QStringLiteral("-platform"), QStringLiteral("offscreen")}, {}, 0, {}},
        {{QStringLiteral("--platform"), QStringLiteral("offscreen")}, environment({{"QT_QPA_PLATFORM", "xcb"}}), 0, {}},
        {{QStringLiteral("-display"), QStringLiteral(":0")}, {}, 0, {QStringLiteral(":0")}},
        {{QStringLiteral("-display"), QStringLiteral(":0")},
         environment({{"DISPLAY", ":5"}}),
         0,
         {QStringLiteral(":0")}},
        {{QStringLiteral("-display"), QStringLiteral(":7")},
         environment({{"DISPLAY", ":0"}}),
         1,
         {QStringLiteral(":7")}},
        // The last one counts, as in the toolkit.
        {{QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("-platform"), QStringLiteral("xcb")},
         {},
         1,
         {}},
        {{QStringLiteral("-platform"), QStringLiteral("xcb"), QStringLiteral("-display"), QStringLiteral(":0")},
         environment({{"WAYLAND_DISPLAY", "wayland-0"}}),
         0,
         {QStringLiteral(":0")}},
    };
    for (const auto &c : cases) {
        // The list is shared by the cases, so the displays of the one before have to go first.
        asked.clear();
        const std::string label = c.arguments.join(u' ').toStdString();
        const auto reply = CommandLineAnswer::answer(argumentsOf(c.arguments), QStringLiteral("1.2"), c.environment,
                                                     answers);
        // No reply means that the start goes on, which the table writes as 0.
        EXPECT_EQ(reply ? reply->exitCode : 0, c.exitCode) << label;
        EXPECT_EQ(asked, c.asked) << label;
    }
}

TEST(CommandLineAnswerTest, TheDisplayIsLookedForWhereTheToolkitWouldLook)
{
    // The same recording as in the test above, but for `missingDisplay` itself, which gets the
    // environment without any arguments and returns the sentence or an empty string.
    QStringList asked;
    const auto answers = [&asked](const QString &display) {
        asked.append(display);
        return display == QLatin1StringView(":0");
    };
    const struct
    {
        QProcessEnvironment environment;
        const char *missing; // the start of the sentence, or nothing
        // Tells apart outcomes the sentence alone cannot: WAYLAND_DISPLAY alone passes without any
        // X display being tried, while "wayland;xcb" with just DISPLAY set passes because ":0" was
        // asked and answered. In the last case the display is tried by its raw name, and the
        // escape character is replaced only in the sentence.
        QStringList asked;
    } cases[] = {
        {environment({{"QT_QPA_PLATFORM", "offscreen"}}), nullptr, {}},
        {environment({{"WAYLAND_DISPLAY", "wayland-0"}}), nullptr, {}},
        {environment({{"DISPLAY", ":0"}}), nullptr, {QStringLiteral(":0")}},
        {environment({{"DISPLAY", ":1"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"QT_QPA_PLATFORM", "xcb"}}),
         "the X display \":1\"",
         {QStringLiteral(":1")}},
        {environment({{"WAYLAND_DISPLAY", "wayland-0"}, {"QT_QPA_PLATFORM", "xcb"}}), "no X display", {}},
        {environment({{"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", "wayland"}}), "no Wayland display", {}},
        {environment({{"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", "wayland;xcb"}}), nullptr, {QStringLiteral(":0")}},
        {environment({{"DISPLAY", ":2\x1b[31m"}}), "the X display \":2?[31m\"", {QStringLiteral(":2\x1b[31m")}},
    };
    for (const auto &c : cases) {
        asked.clear();
        const QString missing = CommandLineAnswer::missingDisplay(c.environment, answers);
        const std::string label = c.environment.toStringList().join(u' ').toStdString();
        if (c.missing)
            EXPECT_TRUE(missing.startsWith(QLatin1StringView(c.missing))) << label << ": " << missing.toStdString();
        else
            EXPECT_TRUE(missing.isEmpty()) << label << ": " << missing.toStdString();
        // Also catches a display tried without need, as when the platform is "wayland" and DISPLAY
        // is set.
        EXPECT_EQ(asked, c.asked) << label;
    }
}
