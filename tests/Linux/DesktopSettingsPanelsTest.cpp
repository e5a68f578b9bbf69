/*
 * Checks which settings pages are offered, under which titles, and with which command they start.
 * Each test writes desktop entries and small shell programs into a temporary root, builds
 * LinuxApplications over the entries, and gives DesktopSettingsPanels the program directory and a
 * desktop name. Calling open() really runs a program, which leaves its arguments in a file that
 * recorded() waits for, reads and deletes. Entries and programs are written separately, so a test
 * can have one without the other.
 */
#include "Platform/Linux/DesktopSettingsPanels.h"

#include "Platform/Linux/LinuxApplications.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QPair>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <utility>

// The desktop's settings application found by its desktop entry and started with a panel's name:
// stand-in programs on a PATH of the test's own record the arguments they were started with.

namespace {

using Panel = SettingsPanels::Panel;

class DesktopSettingsPanelsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so the helpers can rely on both
        // directories.
        ASSERT_TRUE(m_root.isValid());
        ASSERT_TRUE(QDir().mkpath(applications()));
        ASSERT_TRUE(QDir().mkpath(bin()));
    }

    QString applications() const { return m_root.filePath(QStringLiteral("applications")); }
    QString bin() const { return m_root.filePath(QStringLiteral("bin")); }

    void writeEntry(const QString &identifier, const QByteArray &exec)
    {
        QFile entry(applications() + u'/' + identifier + QStringLiteral(".desktop"));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        // NoDisplay hides an entry from menus, yet the tests below expect the panels to find it,
        // as settings pages are commonly installed that way.
        entry.write("[Desktop Entry]\nType=Application\nName=Settings\nNoDisplay=true\nExec=" + exec + "\n");
    }
    // A program that writes its arguments, one a line, beside itself.
    void writeProgram(const QString &name)
    {
        QFile program(bin() + u'/' + name);
        // printf repeats its format for each argument, so `notifications` is recorded as one line.
        // $0 is the path the program was started with, which puts the record in bin() as long as
        // the panels start it by full path.
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        // Written whole under another name first, so that the file's presence means it is complete.
        program.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args.part\" && mv \"$0.args.part\" \"$0.args\"\n");
        // Closing flushes the script and is needed before it runs: Linux refuses to execute a file
        // that is still open for writing.
        program.close();
        ASSERT_TRUE(program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    // The arguments the program recorded, once it has run.
    QStringList recorded(const QString &name)
    {
        QFile args(bin() + u'/' + name + QStringLiteral(".args"));
        // open() can return before the program has done its work, so this waits up to 20 seconds.
        // A timeout gives an empty list, the same as a program started without arguments.
        if (!QTest::qWaitFor([&] { return args.exists(); }, 20000) || !args.open(QIODevice::ReadOnly))
            return {};
        const QStringList lines = QString::fromUtf8(args.readAll()).split(u'\n', Qt::SkipEmptyParts);
        // Removing the record makes the next call wait for a new start; otherwise it could read
        // the arguments of the previous one.
        args.remove();
        return lines;
    }

    QTemporaryDir m_root;
};

} // namespace

TEST_F(DesktopSettingsPanelsTest, WithoutTheSettingsApplicationNothingIsOffered)
{
    // No entry at all; then an entry whose program is not on the PATH.
    for (const bool entry : {false, true}) {
        if (entry)
            writeEntry(QStringLiteral("org.gnome.Settings"), "gnome-control-center");
        // Built anew in each pass and after the entry is written, so the test does not depend on
        // later changes being noticed.
        LinuxApplications installed({applications()});
        DesktopSettingsPanels panels(installed, {bin()}, QStringLiteral("GNOME"));
        for (const Panel panel : {Panel::calendars, Panel::accessibility, Panel::automation, Panel::notifications}) {
            // On failure the output shows the pass (0 without an entry, 1 with one) and the
            // panel's number.
            EXPECT_FALSE(panels.title(panel).has_value()) << entry << int(panel);
            EXPECT_FALSE(panels.open(panel)) << entry << int(panel);
        }
    }
}

TEST_F(DesktopSettingsPanelsTest, GnomeSettingsStartsAtTheRowsPanel)
{
    writeEntry(QStringLiteral("org.gnome.Settings"), "gnome-control-center");
    writeEntry(QStringLiteral("gnome-online-accounts-panel"), "gnome-control-center online-accounts");
    writeEntry(QStringLiteral("gnome-notifications-panel"), "gnome-control-center notifications");
    writeProgram(QStringLiteral("gnome-control-center"));
    LinuxApplications installed({applications()});
    DesktopSettingsPanels panels(installed, {bin()}, QStringLiteral("GNOME"));

    // The title ends in the single ellipsis character U+2026, so three dots would not match.
    EXPECT_EQ(panels.title(Panel::notifications), QStringLiteral("Notification Settings\u2026"));
    EXPECT_EQ(panels.title(Panel::calendars), QStringLiteral("Online Accounts\u2026"));
    // No counterpart on this desktop: not offered.
    EXPECT_FALSE(panels.title(Panel::accessibility).has_value());
    EXPECT_FALSE(panels.title(Panel::automation).has_value());

    ASSERT_TRUE(panels.open(Panel::notifications));
    EXPECT_EQ(recorded(QStringLiteral("gnome-control-center")), QStringList{QStringLiteral("notifications")});
    ASSERT_TRUE(panels.open(Panel::calendars));
    EXPECT_EQ(recorded(QStringLiteral("gnome-control-center")), QStringList{QStringLiteral("online-accounts")});
    // Opening a panel that is not offered must report false, in line with its empty title.
    EXPECT_FALSE(panels.open(Panel::accessibility));
}

// Runs a table of desktops and installed entries through title(), command() and open(), which must
// agree: a panel has all three or none.
TEST_F(DesktopSettingsPanelsTest, APageIsOfferedOnlyWhereItIsInstalledAndActsOnTheCurrentDesktop)
{
    // Both settings programs on the PATH; which entries are installed differs per case.
    writeProgram(QStringLiteral("gnome-control-center"));
    writeProgram(QStringLiteral("systemsettings"));
    // These Exec lines name no page, and the expected commands still carry one, so the page
    // argument cannot come from Exec. The %u placeholder must not reach the command either, which
    // has exactly two parts.
    const QByteArray gnome = "gnome-control-center";
    const QByteArray kde = "systemsettings %u";
    using Entries = QList<QPair<QString, QByteArray>>;
    const Entries bothPrograms{{QStringLiteral("gnome-control-center"), gnome},
                               {QStringLiteral("systemsettings"), kde}};
    const Entries everyPage{{QStringLiteral("gnome-online-accounts-panel"), gnome},
                            {QStringLiteral("gnome-notifications-panel"), gnome},
                            {QStringLiteral("kcm_kaccounts"), kde},
                            {QStringLiteral("kcm_notifications"), kde}};
    const struct
    {
        const char *what;
        // A colon-separated list, as in XDG_CURRENT_DESKTOP: "ubuntu:GNOME" has to count as GNOME.
        const char *desktop;
        Entries entries;
        // What starts for each panel; empty: not offered.
        QStringList calendars;
        // The first element is the program and the second its argument, as in systemsettings and
        // kcm_notifications.
        QStringList notifications;
    } cases[] = {
        {"Plasma, every page installed",
         "KDE",
         bothPrograms + everyPage,
         {QStringLiteral("systemsettings"), QStringLiteral("kcm_kaccounts")},
         {QStringLiteral("systemsettings"), QStringLiteral("kcm_notifications")}},
        {"GNOME beside an installed System Settings",
         "ubuntu:GNOME",
         bothPrograms + everyPage,
         {QStringLiteral("gnome-control-center"), QStringLiteral("online-accounts")},
         {QStringLiteral("gnome-control-center"), QStringLiteral("notifications")}},
        {"Plasma without the accounts module",
         "KDE",
         bothPrograms + Entries{{QStringLiteral("kcm_notifications"), kde}},
         {},
         {QStringLiteral("systemsettings"), QStringLiteral("kcm_notifications")}},
        // System Settings' pages set up Plasma's own services, which run on no other desktop.
        {"GNOME with System Settings alone",
         "GNOME",
         Entries{{QStringLiteral("systemsettings"), kde},
                 {QStringLiteral("kcm_kaccounts"), kde},
                 {QStringLiteral("kcm_notifications"), kde}},
         {},
         {}},
        {"another desktop, every page installed", "sway", bothPrograms + everyPage, {}, {}},
        {"no desktop named", "", bothPrograms + everyPage, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Entries left by the case before would spoil the next: kcm_kaccounts from the first
        // Plasma case would make the accounts page appear in the one without that module. The
        // programs in bin() stay for all cases.
        QDir(applications()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(applications()));
        for (const auto &[identifier, exec] : c.entries)
            writeEntry(identifier, exec);
        LinuxApplications installed({applications()});
        DesktopSettingsPanels panels(installed, {bin()}, QString::fromLatin1(c.desktop));
        for (const auto &[panel, expected] :
             {std::pair{Panel::calendars, c.calendars}, std::pair{Panel::notifications, c.notifications}}) {
            SCOPED_TRACE(int(panel));
            EXPECT_EQ(panels.title(panel).has_value(), !expected.isEmpty());
            const QStringList command = panels.command(panel);
            if (expected.isEmpty()) {
                EXPECT_TRUE(command.isEmpty()) << command.join(u' ').toStdString();
                EXPECT_FALSE(panels.open(panel));
                continue;
            }
            // A fatal check, because the at() calls below need both elements.
            ASSERT_EQ(command.size(), 2) << command.join(u' ').toStdString();
            // The command holds the full path inside the test's own directory, which shows that
            // the lookup used the given PATH and not the tester's.
            EXPECT_EQ(command.at(0), bin() + u'/' + expected.at(0));
            EXPECT_EQ(command.at(1), expected.at(1));
            ASSERT_TRUE(panels.open(panel));
            // mid(1) drops the program name, leaving what the script records: for systemsettings
            // with kcm_kaccounts that is kcm_kaccounts alone.
            EXPECT_EQ(recorded(expected.at(0)), expected.mid(1));
        }
    }
}
