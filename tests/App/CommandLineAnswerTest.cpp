#include "App/CommandLineAnswer.h"

#include "Base/BundleInfo.h"
#include "TestSupport/App/AppProcess.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

// What a start answers before the toolkit needs a display: the built program run without one, as
// `tessaryn --version` over a plain terminal login runs.

namespace {

const QString NoDisplay = QStringLiteral(
    "tessaryn: no display to show the panel on (neither DISPLAY nor WAYLAND_DISPLAY is set).\n");

} // namespace

TEST(CommandLineAnswerTest, HelpAndVersionAnswerWithoutADisplayAndAStartWithoutOneSaysSoInOneLine)
{
    const QString version = QStringLiteral("Tessaryn %1\n").arg(BundleInfo::fromBuild().shortVersion());
    const struct
    {
        QStringList arguments;
        const char *display; // DISPLAY, when set
        int exitCode;
        QString output; // a prefix of standard output
        QString error;
    } cases[] = {
        {{QStringLiteral("--version")}, nullptr, 0, version, {}},
        {{QStringLiteral("--help")}, nullptr, 0, QStringLiteral("Usage: tessaryn [--no-onboarding]"), {}},
        {{QStringLiteral("--no-onboarding"), QStringLiteral("--help"), QStringLiteral("a.txt")},
         nullptr,
         0,
         QStringLiteral("Usage: tessaryn"),
         {}},
        {{QStringLiteral("--version"), QStringLiteral("--help")}, nullptr, 0, QStringLiteral("Usage: tessaryn"), {}},
        // After "--", and as the port's value, they are no options.
        {{QStringLiteral("--"), QStringLiteral("--version")}, nullptr, 1, {}, NoDisplay},
        {{QStringLiteral("--control-port"), QStringLiteral("--help")}, nullptr, 1, {}, NoDisplay},
        {{}, nullptr, 1, {}, NoDisplay},
        {{QStringLiteral("--no-onboarding")},
         ":987",
         1,
         {},
         QStringLiteral("tessaryn: the X display \":987\" does not answer.\n")},
    };
    for (const auto &c : cases) {
        const QString label = c.arguments.join(u' ') + QStringLiteral(" DISPLAY=") + QLatin1StringView(c.display);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        AppProcess app(home.path());
        app.environment().remove(QStringLiteral("QT_QPA_PLATFORM"));
        if (c.display)
            app.environment().insert(QStringLiteral("DISPLAY"), QLatin1StringView(c.display));
        ASSERT_TRUE(app.run(c.arguments)) << label.toStdString();
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << label.toStdString();
        EXPECT_EQ(app.exitCode(), c.exitCode) << label.toStdString();
        const QString output = QString::fromLocal8Bit(app.standardOutput());
        EXPECT_TRUE(c.output.isEmpty() ? output.isEmpty() : output.startsWith(c.output))
            << label.toStdString() << ": " << output.toStdString();
        // The program's own line alone: nothing of the toolkit's abort.
        EXPECT_EQ(QString::fromLocal8Bit(app.standardError()), c.error) << label.toStdString();
    }
}

TEST(CommandLineAnswerTest, TheDisplayIsLookedForWhereTheToolkitWouldLook)
{
    const auto environment = [](std::initializer_list<std::pair<const char *, const char *>> variables) {
        QProcessEnvironment result;
        for (const auto &[name, value] : variables)
            result.insert(QLatin1StringView(name), QLatin1StringView(value));
        return result;
    };
    QStringList asked;
    const auto answers = [&asked](const QString &display) {
        asked.append(display);
        return display == QLatin1StringView(":0");
    };
    const struct
    {
        QProcessEnvironment environment;
        const char *missing; // the start of the sentence, or nothing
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
        EXPECT_EQ(asked, c.asked) << label;
    }
}
