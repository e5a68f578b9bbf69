/*
 * Checks when the updater may run and how it follows the update framework, with a fake framework
 * that records calls and sends chosen values. An Updater is built from a launch description and a
 * framework. It decides first whether this launch may update, then checks the bundle's
 * configuration, and after that makes a controller and starts it; the status text shows where this
 * ended. From then on its flags follow the controller's signals, and its operations pass through
 * to the controller when the flags permit. The table tests take a launch that passes, change one
 * thing and compare the status text.
 */
#include "Services/Updates/Updater.h"

#include "Platform/SoftwareUpdater.h"
#include "TestSupport/UpdaterLaunches.h"

#include <QtCore/QByteArray>
#include <QtGui/QAction>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// A framework whose controller reports what it was told and sends the values the test sets.
struct FakeFrameworkState
{
    bool canCheck = true;
    bool automaticChecks = false;
    bool automaticDownloads = false;
    bool allowsAutomatic = true;
    // When this is set, start() fails with the text; when it is empty, the start succeeds.
    std::optional<QString> startError;
    int controllersMade = 0;
    int starts = 0;
    int checks = 0;
    // Every write is kept in order, so a test can tell a write that did not happen from one that
    // repeated the same value.
    std::vector<bool> automaticChecksWrites;
    std::vector<bool> automaticDownloadsWrites;
};

// Keeps nothing itself and records into the framework's state. The counts can therefore still be
// read after the updater has dropped its controller, as it does when the start fails.
class FakeController final : public SoftwareUpdaterController
{
public:
    explicit FakeController(FakeFrameworkState &state) : m_state(state) { }

    // Sends all four values whether or not they changed. They reach the updater as signals, so a
    // receiver that is not yet connected at this moment would miss them.
    void announceCurrentValues() override
    {
        Q_EMIT canCheckForUpdatesChanged(m_state.canCheck);
        Q_EMIT automaticallyChecksForUpdatesChanged(m_state.automaticChecks);
        Q_EMIT automaticallyDownloadsUpdatesChanged(m_state.automaticDownloads);
        Q_EMIT allowsAutomaticUpdatesChanged(m_state.allowsAutomatic);
    }
    std::optional<QString> start() override
    {
        // An attempt is counted even if it fails, so the count says how often a start was tried,
        // not how often it worked.
        ++m_state.starts;
        return m_state.startError;
    }
    void checkForUpdates() override { ++m_state.checks; }
    void setAutomaticallyChecksForUpdates(bool enabled) override
    {
        // The write is recorded and then echoed as a signal, but the stored automaticChecks value
        // stays as it was. The updater's flag can follow through the signal alone, which is what
        // the operations test checks.
        m_state.automaticChecksWrites.push_back(enabled);
        Q_EMIT automaticallyChecksForUpdatesChanged(enabled);
    }
    void setAutomaticallyDownloadsUpdates(bool enabled) override
    {
        m_state.automaticDownloadsWrites.push_back(enabled);
        Q_EMIT automaticallyDownloadsUpdatesChanged(enabled);
    }
    // Plays the framework changing its mind while the program runs. It sends the signal and leaves
    // the stored canCheck untouched, so announcing the current values again would bring back the
    // old one.
    void sendCanCheck(bool value) { Q_EMIT canCheckForUpdatesChanged(value); }

private:
    // A reference into FakeFramework, so the framework has to outlive the updater that owns this
    // controller. The tests declare the framework first for that reason.
    FakeFrameworkState &m_state;
};

class FakeFramework final : public SoftwareUpdater
{
public:
    QString name() const override { return QStringLiteral("Fakeupdate"); }
    // The caller owns the controller; the framework keeps a plain pointer so that a test can send
    // signals through it. That pointer is good for as long as the updater holds its controller, so
    // it must not be used after a failed start.
    std::unique_ptr<SoftwareUpdaterController> makeController() override
    {
        ++state.controllersMade;
        auto controller = std::make_unique<FakeController>(state);
        last = controller.get();
        return controller;
    }

    FakeFrameworkState state;
    FakeController *last = nullptr;
};

QString validKey() { return UpdaterLaunches::validKey(); }

// A release bundle that passes every check.
Updater::Launch releaseLaunch() { return UpdaterLaunches::release(); }

// An isolated test bundle with its opt-in, data directory and defaults domain.
Updater::Launch isolatedLaunch()
{
    // Starts from the release launch, so the public key, build number and bundle path are already
    // valid, and overwrites what makes a launch an isolated one.
    Updater::Launch launch = releaseLaunch();
    launch.bundle.set(BundleInfo::UpdaterModeKey, QStringLiteral("isolated-test"));
    launch.bundle.set(BundleInfo::BuildConfigurationKey, QStringLiteral("debug"));
    launch.bundle.set(BundleInfo::UpdaterDefaultsDomainKey, QStringLiteral("app.tessaryn.Tessaryn.updater-test.run1"));
    // Plain http on a loopback address: an isolated launch accepts this feed, while a release
    // launch must refuse it.
    launch.bundle.set(BundleInfo::UpdateFeedURLKey, QStringLiteral("http://127.0.0.1:8123/appcast.xml"));
    launch.arguments.append(QStringLiteral("--enable-isolated-updater"));
    launch.dataDirectoryVariableSet = true;
    launch.isDevelopment = true; // the variable marks a development launch; the isolated branch ignores it
    return launch;
}

// The text is returned by value, because the updater and its framework are gone once this returns.
// The framework is declared first and so is destroyed last.
QString statusFor(const Updater::Launch &launch)
{
    FakeFramework framework;
    Updater updater(launch, &framework);
    return updater.status();
}

// The name has to be the one that FakeFramework::name() returns, since the updater puts that name
// into its status.
const QString Running = Updater::releaseRunningText(QStringLiteral("Fakeupdate"));
const QString IsolatedRunning = Updater::isolatedRunningText(QStringLiteral("Fakeupdate"));

} // namespace

TEST(UpdaterTest, StatusTextsAreTheProductsOwn)
{
    // The other tests compare against these functions, so a changed wording would go unnoticed
    // there. This test spells the sentences out once and pins them.
    EXPECT_EQ(Updater::offForDevelopmentText(),
              QStringLiteral("Updates are off for development and verification launches."));
    EXPECT_EQ(Updater::offForIsolatedTestText(),
              QStringLiteral(
                  "Updates are off. This test build needs an isolated data directory and explicit updater opt-in."));
    EXPECT_EQ(
        Updater::invalidConfigurationText(),
        QStringLiteral(
            "Updates are unavailable: the signed bundle has invalid feed, public key, or version configuration."));
    EXPECT_EQ(Updater::couldNotStartText(),
              QString::fromUtf8("The updater could not start. Check this build\u2019s release configuration."));
    EXPECT_EQ(Running, QStringLiteral("Updates use Fakeupdate. Automatic checks start after you give permission."));
}

TEST(UpdaterTest, ModeDecision)
{
    // Each case receives a passing release launch, changes it in place, and names the one status
    // that must result.
    struct Case
    {
        const char *name;
        std::function<void(Updater::Launch &)> change;
        QString status;
    };
    // Every refusal here is about the kind of launch, and there are two texts for it. A launch not
    // marked as isolated gets the development text, and one marked as isolated without all its
    // conditions gets the isolated-test text. The mode is compared exactly, so "Release" with a
    // capital is not a release, and neither is a value that is no string.
    const std::vector<Case> cases = {
        {"release bundle runs", [](Updater::Launch &) {}, Running},
        {"development launch", [](Updater::Launch &l) { l.isDevelopment = true; }, Updater::offForDevelopmentText()},
        {"control server",
         [](Updater::Launch &l) { l.arguments << QStringLiteral("--control-port") << QStringLiteral("9000"); },
         Updater::offForDevelopmentText()},
        {"debug configuration",
         [](Updater::Launch &l) { l.bundle.set(BundleInfo::BuildConfigurationKey, QStringLiteral("debug")); },
         Updater::offForDevelopmentText()},
        {"no updater mode", [](Updater::Launch &l) { l.bundle.remove(BundleInfo::UpdaterModeKey); },
         Updater::offForDevelopmentText()},
        {"other updater mode",
         [](Updater::Launch &l) { l.bundle.set(BundleInfo::UpdaterModeKey, QStringLiteral("Release")); },
         Updater::offForDevelopmentText()},
        {"mode of the wrong type", [](Updater::Launch &l) { l.bundle.set(BundleInfo::UpdaterModeKey, true); },
         Updater::offForDevelopmentText()},
        {"no dictionary at all",
         [](Updater::Launch &l) { l.bundle = BundleInfo(QVariantMap{}, QStringLiteral("/opt/Tessaryn.app")); },
         Updater::offForDevelopmentText()},
        {"isolated build runs even with the control server",
         [](Updater::Launch &l) {
             // Replaces the release launch that the loop passed in. The control server arguments
             // added next would switch a release launch off, but an isolated one runs with them.
             l = isolatedLaunch();
             l.arguments << QStringLiteral("--control-port") << QStringLiteral("9000");
         },
         IsolatedRunning},
        {"isolated without opt-in",
         [](Updater::Launch &l) {
             l = isolatedLaunch();
             // The opt-in is the one thing taken away, so the mode in the bundle is not enough
             // without the argument.
             l.arguments.removeAll(QStringLiteral("--enable-isolated-updater"));
         },
         Updater::offForIsolatedTestText()},
        {"isolated opt-in must be a whole argument",
         [](Updater::Launch &l) {
             l = isolatedLaunch();
             l.arguments.removeAll(QStringLiteral("--enable-isolated-updater"));
             // The argument has to match from beginning to end; a form with a value attached does
             // not count as the opt-in.
             l.arguments << QStringLiteral("--enable-isolated-updater=1");
         },
         Updater::offForIsolatedTestText()},
        {"isolated without data directory",
         [](Updater::Launch &l) {
             l = isolatedLaunch();
             // The variable itself has to be set. An isolated launch without it is refused instead
             // of running on the normal data directory.
             l.dataDirectoryVariableSet = false;
         },
         Updater::offForIsolatedTestText()},
        {"isolated with a malformed data directory",
         [](Updater::Launch &l) {
             l = isolatedLaunch();
             // The variable still counts as set here, so it is the error alone that leads to the
             // refusal.
             l.dataDirectoryConfigurationError = QStringLiteral("TESSARYN_DATA_DIR must be an absolute path.");
         },
         Updater::offForIsolatedTestText()},
        {"isolated with a foreign defaults domain",
         [](Updater::Launch &l) {
             l = isolatedLaunch();
             // Only the beginning of the name differs from the accepted domain; the updater-test
             // part and the run name are the same. The start of the name therefore counts as well.
             l.bundle.set(BundleInfo::UpdaterDefaultsDomainKey, QStringLiteral("com.other.Tessaryn.updater-test.run1"));
         },
         Updater::offForIsolatedTestText()},
        {"isolated without defaults domain",
         [](Updater::Launch &l) {
             l = isolatedLaunch();
             l.bundle.remove(BundleInfo::UpdaterDefaultsDomainKey);
         },
         Updater::offForIsolatedTestText()},
        {"isolated never falls back to release, even in a release bundle without opt-in",
         [](Updater::Launch &l) { l.bundle.set(BundleInfo::UpdaterModeKey, QStringLiteral("isolated-test")); },
         Updater::offForIsolatedTestText()},
    };
    for (const Case &c : cases) {
        // A new launch for each case, because the change is made in place and would otherwise
        // carry over into the next case.
        Updater::Launch launch = releaseLaunch();
        c.change(launch);
        // Compared as std::string, which gtest prints as text when the two differ.
        EXPECT_EQ(statusFor(launch).toStdString(), c.status.toStdString()) << c.name;
    }
}

TEST(UpdaterTest, ConfigurationValidation)
{
    struct Case
    {
        const char *name;
        // Chooses the starting launch, and with it which rules apply to the feed and which running
        // text is expected.
        bool isolated;
        std::function<void(BundleInfo &)> change;
        bool valid;
    };
    // The helpers return a function that sets one entry of the bundle. Capturing the bare pointer
    // works because the texts passed in are literals, which last as long as the program.
    auto feed = [](const char *text) {
        return [text](BundleInfo &b) { b.set(BundleInfo::UpdateFeedURLKey, QString::fromUtf8(text)); };
    };
    // Base64 writes 32 bytes as 44 characters, the last being "=", so chopping one off removes the
    // padding. Bytes of 0xfb show the two alphabets apart: three of them are "+/v7" in the
    // standard one and "-_v7" in the URL one, which must be refused.
    auto key = [](QString text) { return [text](BundleInfo &b) { b.set(BundleInfo::UpdatePublicKeyKey, text); }; };
    // Build numbers are whole numbers without leading zeros; 1 and 9999 are the smallest and
    // largest tried that pass, and 0, 01 and 10000 fail. The text "12" plus a line break is there
    // because a pattern that ends in $ can match just before a final line break.
    auto version = [](const char *text) {
        return [text](BundleInfo &b) { b.set(BundleInfo::VersionKey, QString::fromUtf8(text)); };
    };
    const QString good = validKey();
    const std::vector<Case> cases = {
        // Release feeds.
        {"release feed", false, feed("https://updates.tessaryn.app/appcast.xml"), true},
        {"release over http", false, feed("http://updates.tessaryn.app/appcast.xml"), false},
        {"scheme in capitals", false, feed("HTTPS://updates.tessaryn.app/appcast.xml"), false},
        {"host without a dot", false, feed("https://updates/appcast.xml"), false},
        {"loopback host", false, feed("https://127.0.0.1/appcast.xml"), false},
        {"localhost", false, feed("https://localhost/appcast.xml"), false},
        {"query", false, feed("https://updates.tessaryn.app/appcast.xml?x=1"), false},
        {"empty query", false, feed("https://updates.tessaryn.app/appcast.xml?"), false},
        {"fragment", false, feed("https://updates.tessaryn.app/appcast.xml#top"), false},
        {"user", false, feed("https://me@updates.tessaryn.app/appcast.xml"), false},
        {"empty user information", false, feed("https://@updates.tessaryn.app/appcast.xml"), false},
        {"user and password", false, feed("https://me:pw@updates.tessaryn.app/appcast.xml"), false},
        {"path not .xml", false, feed("https://updates.tessaryn.app/appcast.json"), false},
        {"path .XML", false, feed("https://updates.tessaryn.app/appcast.XML"), false},
        {"space in the path", false, feed("https://updates.tessaryn.app/app cast.xml"), false},
        {"trailing space", false, feed("https://updates.tessaryn.app/appcast.xml "), false},
        {"no host", false, feed("https:///appcast.xml"), false},
        {"reserved example domain", false, feed("https://EXAMPLE.com/appcast.xml"), false},
        {"example.org", false, feed("https://example.org/appcast.xml"), false},
        {"subdomain of example.net is allowed", false, feed("https://www.example.net/appcast.xml"), true},
        {".test domain", false, feed("https://updates.tessaryn.test/appcast.xml"), false},
        {".invalid domain", false, feed("https://updates.invalid/appcast.xml"), false},
        {".example domain", false, feed("https://updates.example/appcast.xml"), false},
        {".localhost domain", false, feed("https://updates.localhost/appcast.xml"), false},
        {"feed of the wrong type", false, [](BundleInfo &b) { b.set(BundleInfo::UpdateFeedURLKey, 5); }, false},
        {"no feed", false, [](BundleInfo &b) { b.remove(BundleInfo::UpdateFeedURLKey); }, false},
        // Isolated feeds.
        {"isolated http loopback", true, feed("http://127.0.0.1:8123/appcast.xml"), true},
        {"isolated https localhost", true, feed("https://localhost/appcast.xml"), true},
        {"isolated IPv6 loopback", true, feed("http://[::1]:8123/appcast.xml"), true},
        {"isolated public host", true, feed("https://updates.tessaryn.app/appcast.xml"), false},
        {"isolated ftp", true, feed("ftp://127.0.0.1/appcast.xml"), false},
        // Public keys.
        {"32 zero bytes", false, key(QString::fromLatin1(QByteArray(32, '\0').toBase64())), false},
        {"31 bytes", false, key(QString::fromLatin1(QByteArray(31, '\x05').toBase64())), false},
        {"33 bytes", false, key(QString::fromLatin1(QByteArray(33, '\x05').toBase64())), false},
        {"without padding", false, key(good.chopped(1)), false},
        {"with a line break", false, key(good.left(20) + QLatin1Char('\n') + good.mid(20)), false},
        {"url-safe alphabet", false,
         key(QString::fromLatin1(QByteArray(32, '\xfb').toBase64(QByteArray::Base64UrlEncoding))), false},
        {"not base64", false, key(QStringLiteral("not a key")), false},
        // Build numbers.
        {"build 1", false, version("1"), true},
        {"build 9999", false, version("9999"), true},
        {"build 0", false, version("0"), false},
        {"build 01", false, version("01"), false},
        {"build 10000", false, version("10000"), false},
        {"build 1.2", false, version("1.2"), false},
        {"build with a trailing line break", false, version("12\n"), false},
        {"no build number", false, [](BundleInfo &b) { b.remove(BundleInfo::VersionKey); }, false},
        // Verification before extraction.
        {"verification off", false, [](BundleInfo &b) { b.set(BundleInfo::UpdateVerifyBeforeExtractionKey, false); },
         false},
        {"verification missing", false, [](BundleInfo &b) { b.remove(BundleInfo::UpdateVerifyBeforeExtractionKey); },
         false},
        {"verification as text", false,
         [](BundleInfo &b) { b.set(BundleInfo::UpdateVerifyBeforeExtractionKey, QStringLiteral("true")); }, false},
        // The bundle's location.
        {"not an .app bundle", false, [](BundleInfo &b) { b.setBundlePath(QStringLiteral("/usr/bin")); }, false},
        {"trailing slash after .app", false,
         [](BundleInfo &b) { b.setBundlePath(QStringLiteral("/opt/Tessaryn.app/")); }, true},
        {".apps", false, [](BundleInfo &b) { b.setBundlePath(QStringLiteral("/opt/Tessaryn.apps")); }, false},
    };
    for (const Case &c : cases) {
        Updater::Launch launch = c.isolated ? isolatedLaunch() : releaseLaunch();
        // Only the bundle is changed. The arguments and the data directory facts stay valid, so
        // the launch gets past the mode decision and reaches the configuration check.
        c.change(launch.bundle);
        // Every configuration error gives the same sentence, so the case name in the failure
        // message is what tells them apart.
        const QString expected = c.valid ? (c.isolated ? IsolatedRunning : Running)
                                         : Updater::invalidConfigurationText();
        EXPECT_EQ(statusFor(launch).toStdString(), expected.toStdString()) << c.name;
    }
}

TEST(UpdaterTest, RunningUpdaterMirrorsTheFrameworkFlagsAsDelivered)
{
    FakeFramework framework;
    framework.state.canCheck = true;
    framework.state.automaticChecks = true;
    // The constructor does the whole start: afterwards the controller exists, has been started
    // once, and its four values have already arrived in the updater's flags.
    Updater updater(releaseLaunch(), &framework);
    // A fatal check, because the test goes on to use the framework's pointer to the controller.
    ASSERT_TRUE(updater.hasController());
    EXPECT_EQ(framework.state.starts, 1);
    EXPECT_TRUE(updater.canCheckForUpdates());
    EXPECT_TRUE(updater.automaticallyChecksForUpdates());
    EXPECT_FALSE(updater.automaticallyDownloadsUpdates());
    EXPECT_TRUE(updater.allowsAutomaticUpdates());

    // Repeated values are delivered too: nothing filters them.
    int deliveries = 0;
    QObject::connect(&updater, &Updater::canCheckForUpdatesChanged, &updater, [&](bool) { ++deliveries; });
    // The flag is already true, so this send changes nothing and still has to be passed on.
    // Together with the change to false that makes two deliveries.
    framework.last->sendCanCheck(true);
    framework.last->sendCanCheck(false);
    EXPECT_EQ(deliveries, 2);
    EXPECT_FALSE(updater.canCheckForUpdates());
}

TEST(UpdaterTest, FailedStartDropsTheControllerAndClearsFlagsAlreadyDelivered)
{
    FakeFramework framework;
    // With these three set and the fourth true by default, all the flags are true when they are
    // announced. Finding them false afterwards means that they were cleared, not that they were
    // never set.
    framework.state.canCheck = true;
    framework.state.automaticChecks = true;
    framework.state.automaticDownloads = true;
    framework.state.startError = QStringLiteral("signature check failed");
    // The updater gives up its controller inside this constructor, so framework.last must not be
    // used in the rest of this test.
    Updater updater(releaseLaunch(), &framework);
    EXPECT_FALSE(updater.hasController());
    EXPECT_FALSE(updater.canCheckForUpdates());
    EXPECT_FALSE(updater.automaticallyChecksForUpdates());
    EXPECT_FALSE(updater.automaticallyDownloadsUpdates());
    EXPECT_FALSE(updater.allowsAutomaticUpdates());
    EXPECT_EQ(updater.status(), Updater::couldNotStartText());
    // The framework's own error text stays out of the status; the user sees the general sentence.
    EXPECT_FALSE(updater.status().contains(QStringLiteral("signature")));
}

TEST(UpdaterTest, WithoutAFrameworkAValidLaunchReportsThatTheUpdaterCouldNotStart)
{
    // A null framework is allowed. The launch passes every check first and then ends like a failed
    // start.
    Updater updater(releaseLaunch(), nullptr);
    EXPECT_FALSE(updater.hasController());
    EXPECT_EQ(updater.status(), Updater::couldNotStartText());
    // The refusals before the start keep their own texts.
    Updater::Launch development = releaseLaunch();
    // The kind of launch is judged before the framework is needed, so a development launch gets
    // its own text even without one.
    development.isDevelopment = true;
    EXPECT_EQ(Updater(development, nullptr).status(), Updater::offForDevelopmentText());
}

TEST(UpdaterTest, RefusedLaunchMakesNoControllerAndIgnoresEveryOperation)
{
    FakeFramework framework;
    Updater::Launch launch = releaseLaunch();
    // The control server argument is enough to refuse a launch that is otherwise a valid release.
    launch.arguments << QStringLiteral("--control-port") << QStringLiteral("9000");
    Updater updater(launch, &framework);
    EXPECT_EQ(framework.state.controllersMade, 0);
    EXPECT_FALSE(updater.canCheckForUpdates());
    // With no controller behind them, these calls must return without doing anything, so callers
    // do not have to ask first whether updates are on.
    updater.checkForUpdates();
    updater.setAutomaticChecks(true);
    updater.setAutomaticDownloads(false);
    EXPECT_FALSE(updater.automaticallyChecksForUpdates());

    // Declared after the updater and so destroyed before it, together with whatever it owns.
    QObject owner;
    // The menu item is made even when updates are off. It is then disabled for good, and it has no
    // shortcut in any case.
    QAction *item = updater.makeMenuItem(&owner);
    EXPECT_EQ(item->text(), QString::fromUtf8("Check for Updates\u2026"));
    EXPECT_TRUE(item->shortcut().isEmpty());
    EXPECT_FALSE(item->isEnabled());
    item->trigger();
    EXPECT_EQ(framework.state.checks, 0);
}

TEST(UpdaterTest, OperationsReachTheFrameworkOnlyWhenAllowed)
{
    FakeFramework framework;
    // Both permissions are off although the updater runs, so what is held back below is held back
    // by these flags and not by a refused launch.
    framework.state.canCheck = false;
    framework.state.allowsAutomatic = false;
    Updater updater(releaseLaunch(), &framework);
    ASSERT_TRUE(updater.hasController());

    updater.checkForUpdates();
    EXPECT_EQ(framework.state.checks, 0) << "no check while the framework says one cannot start";

    // The permission is needed in one direction only: turning downloads on waits for the
    // framework's consent, turning them off does not. The single false recorded below shows that
    // the first call left no trace.
    updater.setAutomaticDownloads(true);
    EXPECT_TRUE(framework.state.automaticDownloadsWrites.empty()) << "enabling is ignored while not allowed";
    updater.setAutomaticDownloads(false);
    EXPECT_EQ(framework.state.automaticDownloadsWrites, std::vector<bool>{false}) << "disabling always goes through";

    updater.setAutomaticChecks(true);
    EXPECT_EQ(framework.state.automaticChecksWrites, std::vector<bool>{true});
    // The fake echoes each write as a signal, and that echo is what sets this flag.
    EXPECT_TRUE(updater.automaticallyChecksForUpdates()) << "the flag follows the framework's report";

    // The same call as at the start of the test now gets through, since the framework has reported
    // that a check can start.
    framework.last->sendCanCheck(true);
    updater.checkForUpdates();
    EXPECT_EQ(framework.state.checks, 1);
}

TEST(UpdaterTest, MenuItemStartsTheFrameworksCheckAndFollowsWhetherOneCanStart)
{
    FakeFramework framework;
    framework.state.canCheck = false;
    Updater updater(releaseLaunch(), &framework);
    QObject owner;
    QAction *item = updater.makeMenuItem(&owner);
    // The item takes its first state from the flag that was announced during construction, before
    // any further signal comes.
    EXPECT_FALSE(item->isEnabled());
    framework.last->sendCanCheck(true);
    // An item that already exists follows the signal, so the menu does not have to be built again.
    EXPECT_TRUE(item->isEnabled());
    item->trigger();
    EXPECT_EQ(framework.state.checks, 1);
}

TEST(UpdaterTest, LaunchOfThisProcessTakesTheDataDirectoryFactsFromThePaths)
{
    // Builds an environment that knows one variable, the data directory, and answers nothing for
    // any other name. The tests therefore do not depend on how the machine running them is set up.
    auto environmentWith = [](std::optional<QByteArray> dataDirectory) {
        Paths::Environment environment;
        // The value is captured by copy, because the returned environment goes on using this
        // function after the call has ended.
        environment.variable = [dataDirectory](const char *name) -> std::optional<QByteArray> {
            if (QByteArray(name) == Paths::DataDirectoryVariable)
                return dataDirectory;
            return std::nullopt;
        };
        environment.userDataDirectory = [] { return QStringLiteral("/home/user/.local/share"); };
        return environment;
    };
    const BundleInfo release = releaseLaunch().bundle;

    const Paths::Environment plain = environmentWith(std::nullopt);
    // The paths and the launch are given the same environment; with two different ones, the data
    // directory facts could contradict each other.
    const Updater::Launch normal = Updater::Launch::current(release, {QStringLiteral("tessaryn")},
                                                            Paths(release, plain), plain);
    EXPECT_FALSE(normal.dataDirectoryVariableSet);
    EXPECT_FALSE(normal.isDevelopment);
    EXPECT_FALSE(normal.dataDirectoryConfigurationError.has_value());
    EXPECT_EQ(normal.arguments, QStringList{QStringLiteral("tessaryn")});
    // Without a framework, the text for a failed start is the sign that a launch got past every
    // earlier refusal.
    EXPECT_EQ(Updater(normal, nullptr).status(), Updater::couldNotStartText());
    // Where the system's package manager updates the program, the status says so instead.
    Updater::Launch packaged = normal;
    // A launch that would otherwise go on to the start now stops at the package manager's text.
    packaged.updatedByPackageManager = true;
    EXPECT_EQ(Updater(packaged, nullptr).status(), Updater::packageManagerText());

    // A relative path is an error, but the variable still counts as set, and that alone makes this
    // a development launch.
    const Paths::Environment relative = environmentWith(QByteArray("relative/dir"));
    const Updater::Launch overridden = Updater::Launch::current(release, {}, Paths(release, relative), relative);
    EXPECT_TRUE(overridden.dataDirectoryVariableSet);
    EXPECT_TRUE(overridden.isDevelopment);
    EXPECT_TRUE(overridden.dataDirectoryConfigurationError.has_value());
    EXPECT_EQ(Updater(overridden, nullptr).status(), Updater::offForDevelopmentText());
    Updater::Launch packagedDevelopment = overridden;
    // Both reasons apply here and the development text wins, so the kind of launch is decided
    // before the package manager is considered.
    packagedDevelopment.updatedByPackageManager = true;
    EXPECT_EQ(Updater(packagedDevelopment, nullptr).status(), Updater::offForDevelopmentText());
}
