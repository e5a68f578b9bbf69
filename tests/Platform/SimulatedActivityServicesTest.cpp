/*
 * Checks the simulated file access, sharing, notifications and link opening. Two tests build one
 * service directly; the other two build a host on virtual time, feed it JSON scenarios and read
 * the effect back through the host's accessors. Answers of the picker and the notification centre
 * wait on the virtual clock, so a test must run or advance it before looking at the result.
 * Refused scenarios show up as messages from the host's report callback.
 */
#include "Platform/Simulated/SimulatedFileAccess.h"
#include "Platform/Simulated/SimulatedHost.h"
#include "Platform/Simulated/SimulatedNotifications.h"
#include "Platform/Simulated/SimulatedSharing.h"
#include "Platform/Simulated/SimulatedUrlOpener.h"
#include "TestSupport/PrivateFiles.h"
#include "TestSupport/VirtualTime.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(SimulatedFileAccessTest, BookmarksFollowThePathAndGoStaleWhenAnotherFileStandsThere)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString path = root.filePath(QStringLiteral("a.txt"));
    PrivateFiles::writeFile(path, "one");
    SimulatedFileAccess access;
    CodedError error;
    const auto bookmark = access.createBookmark(QUrl::fromLocalFile(path), FileAccess::Creation::plain, &error);
    ASSERT_TRUE(bookmark.has_value());

    // A plain bookmark has no scope to resolve with; without one it resolves as it is.
    EXPECT_FALSE(access.resolveBookmark(*bookmark, FileAccess::Resolution::securityScoped, &error).has_value());
    auto resolved = access.resolveBookmark(*bookmark, FileAccess::Resolution::plain, &error);
    ASSERT_TRUE(resolved.has_value());
    EXPECT_EQ(resolved->url, QUrl::fromLocalFile(path));
    EXPECT_FALSE(resolved->stale);

    // The replacement is created while the original still exists, so it cannot be given the
    // original's inode number, as could happen if the original were removed first. That keeps the
    // two files distinguishable at the same path.
    PrivateFiles::writeFile(path + QStringLiteral(".new"), "two");
    ASSERT_TRUE(QFile::remove(path));
    // QFile::rename() does not overwrite an existing file, which is why the old one had to go
    // first.
    ASSERT_TRUE(QFile::rename(path + QStringLiteral(".new"), path));
    resolved = access.resolveBookmark(*bookmark, FileAccess::Resolution::plain, &error);
    ASSERT_TRUE(resolved.has_value());
    EXPECT_TRUE(resolved->stale);

    // A missing file is an error, unlike a replaced one, which still resolves and is only marked
    // stale.
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_FALSE(access.resolveBookmark(*bookmark, FileAccess::Resolution::plain, &error).has_value());
    EXPECT_EQ(error.description, QStringLiteral("No such file or directory"));
    EXPECT_FALSE(access.resolveBookmark("garbage", FileAccess::Resolution::plain, &error).has_value());

    // Accesses are counted, and a close without an open is caught.
    EXPECT_TRUE(access.startAccessing(QUrl::fromLocalFile(path)));
    access.stopAccessing(QUrl::fromLocalFile(path));
    // One start against two stops: the first stop takes the count from 1 to 0, the second leaves
    // it at 0 and is tallied as unbalanced instead of taking it to -1.
    access.stopAccessing(QUrl::fromLocalFile(path));
    EXPECT_EQ(access.openAccessCount(), 0);
    EXPECT_EQ(access.unbalancedStops(), 1);
}

TEST(SimulatedActivityServicesTest, TheScenarioSetsFileAccessSharingAndNotifications)
{
    // Declared ahead of the host, as is the report list, because locals die in reverse order and
    // the host refers to both.
    VirtualTime time;
    QStringList reports;
    SimulatedHost::Options options;
    options.report = [&](const QString &message) { reports.append(message); };
    SimulatedHost host(time, options);

    EXPECT_TRUE(host.applyScenario(R"({"fileAccess": {"securityScope": false, "bookmarkError": "Read-only."},
                                        "sharing": {"pickerChoice": "Mail", "shareResult": "failed",
                                                    "shareError": "Offline."},
                                        "notifications": {"authorization": "denied", "addError": "Busy."}})"));
    CodedError error;
    // The root folder exists, so the refusal comes from the scenario's bookmarkError and not from
    // the path.
    EXPECT_FALSE(host.fileAccess().createBookmark(QUrl::fromLocalFile(QStringLiteral("/")), FileAccess::Creation::plain,
                                                  &error));
    EXPECT_EQ(error.description, QStringLiteral("Read-only."));
    EXPECT_EQ(host.notifications().authorization(), NativeNotifications::Authorization::denied);

    // The picker chooses Mail, which then fails with the scenario's text.
    SharingPicker *picker = host.sharing().createPicker({QUrl::fromLocalFile(QStringLiteral("/a"))}, nullptr);
    SharingService *chosen = nullptr;
    QObject::connect(picker, &SharingPicker::chose, picker, [&](SharingService *service) { chosen = service; });
    QString failure;
    // The service comes from the host, not from the picker, so the picker is passed as context:
    // deleting it also cuts this lambda off from the local it writes to.
    QObject::connect(host.sharing().service(QStringLiteral("Mail")), &SharingService::failed, picker,
                     [&](const CodedError &e) { failure = e.description; });
    picker->show(nullptr, QRect());
    EXPECT_EQ(chosen, nullptr) << "answered later, never inside show()";
    // One pass is enough for both steps, the choice and the failing share that follows from it.
    time.runPending();
    EXPECT_EQ(chosen, host.sharing().service(QStringLiteral("Mail")));
    EXPECT_EQ(failure, QStringLiteral("Offline."));
    delete picker;

    // A malformed document changes nothing.
    EXPECT_FALSE(host.applyScenario(R"({"notifications": "granted"})"));
    EXPECT_FALSE(host.applyScenario(R"({"sharing": {"pickerChoice": "Fax"}})"));
    EXPECT_EQ(host.notifications().authorization(), NativeNotifications::Authorization::denied);
    // One report for each of the two refused documents; the accepted one added none.
    EXPECT_EQ(reports.size(), 2);
    EXPECT_EQ(host.sharing().airDrop(), nullptr);
}

TEST(SimulatedActivityServicesTest, NotificationsArePendingUntilTheirTriggerThenDelivered)
{
    VirtualTime time;
    SimulatedNotifications centre(time);
    bool granted = false;
    centre.requestAuthorization([&](bool answer, std::optional<CodedError>) { granted = answer; });
    time.runPending();
    EXPECT_TRUE(granted);
    EXPECT_EQ(centre.authorization(), NativeNotifications::Authorization::authorized);

    // The last field is the delay in seconds. The request without one is delivered in the next
    // pass, while the 2-second one stays pending.
    centre.add({QStringLiteral("t"), QStringLiteral("Timer finished"), QString(), true, 2.0}, {});
    centre.add({QStringLiteral("m"), QStringLiteral("Hello"), QString(), true, std::nullopt}, {});
    time.runPending();
    EXPECT_EQ(centre.pending().size(), 1);
    EXPECT_EQ(centre.delivered().size(), 1);
    // The same identifier again replaces the pending request.
    centre.add({QStringLiteral("t"), QStringLiteral("Timer finished"), QString(), true, 5.0}, {});
    // Had the first request survived, it would have fired at 2 s and the count would be 2 here.
    // The replacement counts its 5 s from when it was added, so 3 s are too early and 2 s more
    // reach it.
    time.advance(3s);
    EXPECT_EQ(centre.delivered().size(), 1);
    time.advance(2s);
    EXPECT_EQ(centre.delivered().size(), 2);
    // Removal goes by identifier, so the delivered "m" stays.
    centre.removeDelivered({QStringLiteral("t")});
    EXPECT_EQ(centre.delivered().size(), 1);
}

TEST(SimulatedActivityServicesTest, TheScenarioNamesTheApplicationsOfLinkSchemes)
{
    VirtualTime time;
    QStringList reports;
    SimulatedHost::Options options;
    options.report = [&](const QString &message) { reports.append(message); };
    SimulatedHost host(time, options);
    SimulatedUrlOpener &links = host.urlOpener();
    const QUrl calendar(QStringLiteral("calshow:819000000.0"));
    EXPECT_EQ(links.applicationIdentifierForURL(calendar), std::nullopt);

    EXPECT_TRUE(host.applyScenario(
        R"({"links": {"handlers": {"CalShow": "com.apple.iCal", "cron": "com.cron.electron"}, "opens": false}})"));
    // QUrl lower-cases the scheme while the scenario spells it CalShow, so the lookup must not
    // depend on the case of the key.
    EXPECT_EQ(links.applicationIdentifierForURL(calendar), QStringLiteral("com.apple.iCal"));
    EXPECT_EQ(links.applicationIdentifierForURL(QUrl(QStringLiteral("cron://"))), QStringLiteral("com.cron.electron"));
    // An application is known for this link, so the false comes from opens alone.
    EXPECT_FALSE(links.open(calendar));
    EXPECT_EQ(links.opened(), QList<QUrl>{calendar}) << "recorded all the same";

    // A scheme left out keeps its application; null removes one.
    EXPECT_TRUE(host.applyScenario(R"({"links": {"handlers": {"cron": null}}})"));
    EXPECT_EQ(links.applicationIdentifierForURL(calendar), QStringLiteral("com.apple.iCal"));
    EXPECT_EQ(links.applicationIdentifierForURL(QUrl(QStringLiteral("cron://"))), std::nullopt);
    EXPECT_FALSE(links.open(calendar)) << "opens is kept too";

    // Each document has one value of the wrong type, at a different place: the member itself, a
    // handler, the opens flag.
    for (const char *malformed :
         {R"({"links": []})", R"({"links": {"handlers": {"calshow": 4}}})", R"({"links": {"opens": "yes"}})"})
        EXPECT_FALSE(host.applyScenario(QByteArray(malformed))) << malformed;
    EXPECT_EQ(reports.size(), 3);
    EXPECT_EQ(links.applicationIdentifierForURL(calendar), QStringLiteral("com.apple.iCal"));
}
