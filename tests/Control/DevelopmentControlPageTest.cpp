/*
 * Checks the HTML control page twice: by searching its source text, and by loading it in headless
 * Chromium against a listening server. The text search shows that the page loads nothing from
 * elsewhere, uses none of the listed ways to turn text into markup or code, and sends a fixed set
 * of commands. The browser test puts markup into the store, lets the page fetch the state and
 * inspects the DOM that the browser prints. Server and test share one thread, so pump() has to
 * keep running for as long as the browser does.
 */
#include "Control/DevelopmentControlPage.h"

#include "Control/DevelopmentControl.h"
#include "Control/DevelopmentServer.h"
#include "Services/Activities/ActivityController.h"
#include "Services/Activities/ActivityNotifications.h"
#include "Store/Store.h"
#include "TestSupport/ControlServers.h"
#include "TestSupport/LoopbackClient.h"
#include "TestSupport/Store/StoreFixture.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>

#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>

namespace {

// Parsed as HTML, this becomes an image whose failed load runs script; shown as text, it adds no
// element. The two outcomes look different in the dumped DOM.
const QString Hostile = QStringLiteral("<img src=x onerror=alert(1)>");

// The slice starts at the opening script tag and stops before the closing one. It is empty if
// either is missing, so callers check for that first: searches for forbidden text would all pass
// on an empty string.
QString pageScript()
{
    const QString page = QString::fromUtf8(DevelopmentControlPage::html());
    const qsizetype start = page.indexOf(QStringLiteral("<script>"));
    const qsizetype end = page.indexOf(QStringLiteral("</script>"));
    return start >= 0 && end > start ? page.mid(start, end - start) : QString();
}

} // namespace

TEST(DevelopmentControlPageTest, IsSelfContainedAndNeverParsesMarkupAtRunTime)
{
    const QString page = QString::fromUtf8(DevelopmentControlPage::html());
    EXPECT_TRUE(page.startsWith(QStringLiteral("<!doctype html>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<title>Tessaryn · Development Controls</title>")));
    // Two calls give the same bytes, so the page holds nothing made anew for each call, such as a
    // token.
    EXPECT_EQ(DevelopmentControlPage::html(), DevelopmentControlPage::html());

    // Nothing is loaded from elsewhere.
    for (const char *reference : {"src=\"http", "href=\"http", "@import", "url(", "<link", "<iframe", "//cdn"})
        EXPECT_FALSE(page.contains(QLatin1StringView(reference))) << reference;
    // With a single script element, pageScript() covers all of the page's script blocks. The
    // search leaves out the closing bracket of the tag so that a script with attributes is counted
    // too.
    EXPECT_EQ(page.count(QStringLiteral("<script")), 1);

    // Texts from outside reach the page through textContent and option labels only.
    const QString script = pageScript();
    ASSERT_FALSE(script.isEmpty());
    for (const char *sink : {"innerHTML", "outerHTML", "insertAdjacentHTML", "document.write", "DOMParser",
                             "createContextualFragment", "srcdoc", "eval(", "new Function", "setAttribute('on"})
        EXPECT_FALSE(script.contains(QLatin1StringView(sink))) << sink;
    EXPECT_TRUE(script.contains(QStringLiteral("textContent")));
    // Timers are given functions, never code text.
    EXPECT_FALSE(script.contains(QRegularExpression(QStringLiteral("setTimeout\\(\\s*['\"`]"))));

    // Every command the page sends is one the control server knows.
    const QRegularExpression commandCall(QStringLiteral("command\\('([a-zA-Z.]+)'"));
    // Names are gathered from two places: literal command('...') calls in the script, and
    // data-action attributes anywhere in the page.
    QStringList actions;
    for (auto it = commandCall.globalMatch(script); it.hasNext();)
        actions.append(it.next().captured(1));
    const QRegularExpression dataAction(QStringLiteral("data-action=\"([a-zA-Z.]+)\""));
    for (auto it = dataAction.globalMatch(page); it.hasNext();)
        actions.append(it.next().captured(1));
    // Duplicates go and the rest is sorted, so the comparison does not depend on where or how
    // often the page uses a command. The expected list has to be kept in sorted order.
    actions.removeDuplicates();
    actions.sort();
    // The match is exact in both directions: a command added to the page or removed from it needs
    // a change here. The list holds what the page sends, not all that dispatch accepts;
    // updates.check, for example, is not in it.
    EXPECT_EQ(actions, (QStringList{"calendar.refresh",    "collapse",     "compact.dismiss", "compact.restore",
                                    "display.select",      "expand",       "files.add",       "files.clear",
                                    "files.remove",        "hud.preview",  "media.refresh",   "notification.post",
                                    "onboarding.complete", "preferences",  "selectTab",       "settings",
                                    "system.refresh",      "timer.cancel", "timer.pause",     "timer.resume",
                                    "timer.start"}));
}

// The page in a real browser against a served store whose notification and error texts are
// markup: they must appear as text and create no element.
class DevelopmentControlPageBrowserTest : public StoreFixture
{
protected:
    void SetUp() override
    {
        m_browser = QStandardPaths::findExecutable(QStringLiteral("chromium"));
        if (m_browser.isEmpty())
            GTEST_SKIP() << "chromium is not installed (scripts/test installs it)";
        ASSERT_TRUE(m_root.isValid());
        makeStore();
        QString why;
        // The control object is built inside the callback from the server passed in, because
        // m_server is assigned only after this call returns.
        m_server = ControlServers::listeningOnSomePort(
            m_time, m_time, *m_paths,
            [this](DevelopmentServer &server) {
                m_control = std::make_unique<DevelopmentControl>(server, *m_store, nullptr, BundleInfo(QVariantMap()),
                                                                 dataDirectory());
            },
            [this] { pump(); }, &m_port, &why);
        ASSERT_NE(m_port, 0) << why.toStdString();
    }

    void TearDown() override
    {
        // TearDown also runs when SetUp skipped or failed early, and then there is no server to
        // stop.
        if (m_server)
            m_server->stop();
        // The control object goes before the server it was built on. The last pump handles what is
        // still queued while the fixture is alive.
        m_control.reset();
        m_server.reset();
        pump();
    }

    // Runs Qt's events and then the work waiting on the test's clock; a request may need both
    // before its reply goes out.
    void pump()
    {
        QCoreApplication::processEvents();
        m_time.runPending();
    }

    // The page's DOM once its first state and render replies have been handled.
    QString renderedPage()
    {
        QProcess browser;
        browser.setProgram(m_browser);
        // The profile lives under the test's own directory. The virtual time budget gives the
        // page's timers 4000 ms before the DOM is printed to standard output. The token travels in
        // the URL fragment, which a browser does not send with the request, so the page's script
        // has to pick it up.
        browser.setArguments({QStringLiteral("--headless"), QStringLiteral("--no-sandbox"),
                              QStringLiteral("--disable-gpu"), QStringLiteral("--no-first-run"),
                              QStringLiteral("--user-data-dir=") + m_root.path() + QStringLiteral("/browser"),
                              QStringLiteral("--virtual-time-budget=4000"), QStringLiteral("--dump-dom"),
                              QStringLiteral("http://127.0.0.1:%1/#token=%2").arg(m_port).arg(m_server->token())});
        browser.start();
        EXPECT_TRUE(browser.waitForStarted(10000));
        QElapsedTimer timer;
        timer.start();
        // The server answers on this thread, so it is served while the browser runs.
        while (browser.state() != QProcess::NotRunning && timer.elapsed() < 30000) {
            // Each round serves the page and then waits at most 5 ms for the browser. One long
            // wait would block the replies that the browser needs in order to finish.
            pump();
            browser.waitForFinished(5);
        }
        EXPECT_EQ(browser.state(), QProcess::NotRunning) << "the browser did not finish";
        if (browser.state() != QProcess::NotRunning) {
            // Reached only after the 30 second limit. Waiting after the kill keeps QProcess from
            // being destroyed while its process still runs.
            browser.kill();
            browser.waitForFinished(5000);
        }
        return QString::fromUtf8(browser.readAllStandardOutput());
    }

    QString m_browser;
    quint16 m_port = 0;
    std::unique_ptr<DevelopmentServer> m_server;
    std::unique_ptr<DevelopmentControl> m_control;
};

TEST_F(DevelopmentControlPageBrowserTest, MarkupInNotificationAndErrorTextsIsShownAsText)
{
    Notification posted;
    posted.title = Hostile;
    posted.body = QStringLiteral("<b>bold</b>");
    posted.source = QStringLiteral("Tessaryn");
    posted.date = m_time.now();
    m_store->activities().notifications().setQueue({posted});
    // The same markup takes a second route to the page, as the store's error text beside the
    // notification title.
    m_store->setLastError(Hostile);

    const QString dom = renderedPage();
    // Stops here on empty output, since the checks below for absent markup would pass on it.
    ASSERT_FALSE(dom.isEmpty());
    // The page did get its state: the connection badge and the state text were filled.
    EXPECT_TRUE(dom.contains(QStringLiteral(">Connected</div>"))) << dom.left(2000).toStdString();
    // The texts are there, escaped as text in the serialized document ...
    const QString escaped = QStringLiteral("&lt;img src=x onerror=alert(1)&gt;");
    EXPECT_TRUE(dom.contains(QStringLiteral("<div id=\"service-errors\" class=\"line error\">") + escaped
                             + QStringLiteral("</div>")));
    // In a text node the serializer escapes angle brackets but leaves quotes alone, so the title
    // appears inside the printed state with its JSON quotes intact.
    EXPECT_TRUE(dom.contains(QStringLiteral("\"title\": \"") + escaped + u'"'));
    EXPECT_TRUE(dom.contains(QStringLiteral("&lt;b&gt;bold&lt;/b&gt;")));
    // ... and none of them became an element: the only image is the page's own preview.
    EXPECT_EQ(dom.count(QStringLiteral("<img")), 1);
    // A real attribute would be serialized with quotes around its value. The escaped text has
    // none, so this matches only an element that was created.
    EXPECT_FALSE(dom.contains(QStringLiteral("onerror=\"alert(1)\"")));
    EXPECT_FALSE(dom.contains(QStringLiteral("<b>bold</b>")));
}
