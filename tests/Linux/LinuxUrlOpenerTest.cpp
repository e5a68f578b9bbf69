/*
 * Checks LinuxUrlOpener by its answers and by what it asks to have started. A launcher passed to
 * the constructor takes the place of starting a process, so no desktop handler runs; it notes the
 * program and arguments and returns whether the start worked. Handler lists are written into a
 * temporary folder and given to the opener in order of precedence. Web links are answered at once
 * by open(), while openThen() on a local file answers later through its callback, so those checks
 * wait.
 */
#include "Platform/Linux/LinuxUrlOpener.h"

#include "TestSupport/App/AppProcess.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

// Links and files handed to the desktop: xdg-open gets the link as one argument, and the
// default handler is read from the mime-apps lists.

namespace {

// One call of the launcher, kept so that a test can compare the program and the exact argument
// list afterwards.
struct LaunchRecord
{
    QString program;
    QStringList arguments;
};

// The file is flushed and closed when it goes out of scope, so it can be read once this returns. A
// failed ASSERT here leaves only this helper, not the test that called it.
void writeTestFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(LinuxUrlOpenerTest, HandsEachLinkToXdgOpenAsOneArgument)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    writeTestFile(folder.filePath(QStringLiteral("notes.txt")), "x");
    QList<LaunchRecord> launched;
    // Captured by reference: setting it to false later makes the same opener meet a launcher that
    // fails.
    bool starts = true;
    LinuxUrlOpener opener(QStringLiteral("/usr/bin/xdg-open"), {},
                          [&](const QString &program, const QStringList &arguments) {
                              // Recorded before the answer is given, so a refused start counts in
                              // launched too.
                              launched.append({program, arguments});
                              return starts;
                          });

    // A link whose text would mean something to a shell reaches the handler untouched.
    EXPECT_TRUE(opener.open(QUrl(QStringLiteral("https://example.com/a b?q=$(reboot);x"))));
    ASSERT_EQ(launched.size(), 1);
    EXPECT_EQ(launched[0].program, QStringLiteral("/usr/bin/xdg-open"));
    // QUrl writes the space as %20; the dollar sign, brackets and semicolon stay as they are, and
    // the whole link is a single list entry.
    EXPECT_EQ(launched[0].arguments, QStringList{QStringLiteral("https://example.com/a%20b?q=$(reboot);x")});

    // A local file is looked at off the main thread; the answer and the hand-off follow.
    std::optional<bool> notes;
    std::optional<bool> gone;
    opener.openThen(QUrl::fromLocalFile(folder.filePath(QStringLiteral("notes.txt"))),
                    [&](bool opened) { notes = opened; });
    opener.openThen(QUrl::fromLocalFile(folder.filePath(QStringLiteral("gone.txt"))),
                    [&](bool opened) { gone = opened; });
    // Tests that both answers have arrived, not that they are true: an optional holding false
    // counts as set.
    ASSERT_TRUE(AppProcess::waitUntil([&] { return notes && gone; }, 10000));
    EXPECT_EQ(notes, true);
    EXPECT_EQ(gone, false);
    ASSERT_EQ(launched.size(), 2);
    EXPECT_EQ(launched[1].arguments,
              QStringList{QUrl::fromLocalFile(folder.filePath(QStringLiteral("notes.txt"))).toString()});

    // Nothing to open, or nothing opened: the caller hears "no".
    EXPECT_FALSE(opener.open(QUrl()));
    EXPECT_FALSE(opener.open(QUrl(QStringLiteral("relative/path"))));
    std::optional<bool> nothing;
    opener.openThen(QUrl(), [&](bool opened) { nothing = opened; });
    // No wait here: with no file to look at, the callback has run by the time openThen() returns.
    EXPECT_EQ(nothing, false);
    EXPECT_EQ(launched.size(), 2);
    starts = false;
    EXPECT_FALSE(opener.open(QUrl(QStringLiteral("https://example.com"))));
    std::optional<bool> refused;
    opener.openThen(QUrl::fromLocalFile(folder.filePath(QStringLiteral("notes.txt"))),
                    [&](bool opened) { refused = opened; });
    ASSERT_TRUE(AppProcess::waitUntil([&] { return refused.has_value(); }, 10000));
    EXPECT_EQ(refused, false);

    // Revealing a file opens its folder.
    starts = true;
    opener.reveal({QUrl::fromLocalFile(folder.filePath(QStringLiteral("notes.txt")))});
    // Five launches: the web link, notes.txt, the two that were refused, and this folder. The
    // missing file and the empty or relative URLs added none.
    ASSERT_TRUE(AppProcess::waitUntil([&] { return launched.size() == 5; }, 10000));
    EXPECT_EQ(launched.last().arguments, QStringList{QUrl::fromLocalFile(folder.path()).toString()});
}

TEST(LinuxUrlOpenerTest, WithoutXdgOpenNothingOpensAndNothingStarts)
{
    int launches = 0;
    // The comma operator counts the call and then reports success, so a launch could not go
    // unnoticed.
    LinuxUrlOpener opener(QString(), {}, [&](const QString &, const QStringList &) { return ++launches, true; });
    EXPECT_FALSE(opener.isAvailable());
    EXPECT_FALSE(opener.open(QUrl(QStringLiteral("https://example.com"))));
    opener.reveal({QUrl::fromLocalFile(QStringLiteral("/tmp"))});
    EXPECT_EQ(launches, 0);
}

TEST(LinuxUrlOpenerTest, TheDefaultHandlerComesFromTheFirstListThatNamesOne)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString user = folder.filePath(QStringLiteral("user.list"));
    const QString system = folder.filePath(QStringLiteral("system.list"));
    // The zoommtg entry stands under Added Associations, which names no default, so the search has
    // to go on to the system list for it.
    writeTestFile(user,
                  "[Added Associations]\nx-scheme-handler/zoommtg=other.desktop;\n"
                  "[Default Applications]\nx-scheme-handler/https=firefox-esr.desktop;chromium.desktop;\n");
    writeTestFile(system,
                  "[Default Applications]\nx-scheme-handler/https=chromium.desktop\n"
                  "x-scheme-handler/zoommtg=Zoom.desktop\ntext/plain=org.gnome.TextEditor.desktop;\n");
    LinuxUrlOpener opener(QStringLiteral("/usr/bin/xdg-open"),
                          {folder.filePath(QStringLiteral("missing.list")), user, system});
    // QUrl lowers the scheme to https. The user list wins over the system list, its first entry
    // wins over chromium, and the .desktop ending is dropped.
    EXPECT_EQ(opener.applicationIdentifierForURL(QUrl(QStringLiteral("HTTPS://example.com"))),
              QStringLiteral("firefox-esr"));
    EXPECT_EQ(opener.applicationIdentifierForURL(QUrl(QStringLiteral("zoommtg://zoom.us/join"))),
              QStringLiteral("Zoom"));
    // A local file is looked up by its MIME type, text/plain for a.txt, rather than by a scheme.
    EXPECT_EQ(opener.applicationIdentifierForURL(QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"))),
              QStringLiteral("org.gnome.TextEditor"));
    EXPECT_EQ(opener.applicationIdentifierForURL(QUrl(QStringLiteral("mailto:a@example.com"))), std::nullopt);
}

TEST(LinuxUrlOpenerTest, ASchemeNoApplicationTakesIsRefusedNotHandedToTheBrowser)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString list = folder.filePath(QStringLiteral("mimeapps.list"));
    writeTestFile(list, "[Default Applications]\nx-scheme-handler/mailto=org.example.Mail.desktop\n");
    QList<LaunchRecord> launched;
    LinuxUrlOpener opener(QStringLiteral("/usr/bin/xdg-open"), {list},
                          [&](const QString &program, const QStringList &arguments) {
                              launched.append({program, arguments});
                              return true;
                          });
    // xdg-open would give these to the web browser for want of a handler.
    EXPECT_FALSE(opener.open(QUrl(QStringLiteral("system-settings:notifications"))));
    EXPECT_FALSE(opener.open(QUrl(QStringLiteral("x-apple.systempreferences:com.apple.preference"))));
    EXPECT_TRUE(launched.isEmpty());
    // A scheme with a handler, and the web's own, still open.
    EXPECT_TRUE(opener.open(QUrl(QStringLiteral("mailto:ada@example.org"))));
    // The list has no entry for https, yet web links are let through.
    EXPECT_TRUE(opener.open(QUrl(QStringLiteral("HTTPS://example.org/"))));
    EXPECT_EQ(launched.size(), 2);
}
