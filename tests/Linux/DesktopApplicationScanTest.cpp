#include "Platform/Linux/DesktopApplication.h"

#include <gtest/gtest.h>

// Which of the entries read from the application folders are offered: of each identifier's
// entries, in the folders' order of precedence, the first that answered decides; one that has not
// answered (it leads into a share that stopped answering) hides nothing until it does.

namespace {

// "u:x" is the user's entry of x, "s:x" the system's; a trailing "?" is one that has not answered,
// a trailing "-" one that answered as no application (hidden).
DesktopEntryState state(const QString &spelled)
{
    QString name = spelled;
    DesktopEntryState entry;
    entry.answer.answered = !name.endsWith(u'?');
    const bool none = name.endsWith(u'-');
    if (!entry.answer.answered || none)
        name.chop(1);
    entry.identifier = name.section(u':', 1);
    entry.path = name + QStringLiteral(".desktop");
    if (entry.answer.answered && !none) {
        DesktopApplication application;
        application.identifier = entry.identifier;
        application.name = name;
        application.path = entry.path;
        application.command = {entry.identifier};
        entry.answer.application = application;
    }
    return entry;
}

} // namespace

TEST(DesktopApplicationScanTest, TheFirstEntryThatAnsweredDecidesEachIdentifier)
{
    const struct
    {
        const char *name;
        QStringList entries;
        // The offered applications' names ("u:x" for the user's x).
        QStringList offered;
        QStringList unanswered;
    } cases[] = {
        {"the user's entry comes first", {"u:x", "s:x"}, {"u:x"}, {}},
        {"a user's entry that waits hides nothing", {"u:x?", "s:x"}, {"s:x"}, {"u:x.desktop"}},
        {"a user's entry that hides the system's", {"u:x-", "s:x"}, {}, {}},
        {"waiting before hiding", {"u:x?", "s:x-", "s:y"}, {"s:y"}, {"u:x.desktop"}},
        {"none answered", {"u:x?", "s:x?"}, {}, {"u:x.desktop", "s:x.desktop"}},
        {"offered in the order of the entries that decide",
         {"u:b?", "u:a", "s:b", "s:c"},
         {"u:a", "s:b", "s:c"},
         {"u:b.desktop"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DesktopApplicationScan scan;
        for (const QString &entry : c.entries)
            scan.entries.append(state(entry));
        QStringList offered;
        for (const DesktopApplication &application : scan.applications())
            offered.append(application.name);
        EXPECT_EQ(offered, c.offered);
        EXPECT_EQ(scan.unanswered(), c.unanswered);
    }
}
