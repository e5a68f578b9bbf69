/*
 * Decides whether this copy of the application may update itself, then starts an updater component
 * and mirrors its state. The constructor walks a fixed chain: package manager, mode, bundle
 * configuration, component, start. The first step that fails leaves a status text and no
 * controller. After a good start the controller's signals write the four flags here. The setters
 * pass requests to the controller and do not touch the flags themselves, so a flag changes when
 * the controller reports it.
 */
#include "Services/Updates/Updater.h"

#include "Platform/SoftwareUpdater.h"

#include <QtCore/QByteArray>
#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>
#include <QtGui/QAction>

#include <algorithm>

namespace {

const QString IsolatedTestMode = QStringLiteral("isolated-test");
const QString ReleaseText = QStringLiteral("release");
const QString IsolatedOptIn = QStringLiteral("--enable-isolated-updater");
const QString ControlPortArgument = QStringLiteral("--control-port");
// The application's reverse-domain prefix (that of its bundle identifier) and the isolated suffix.
const QString IsolatedDefaultsDomainPrefix = QStringLiteral("app.tessaryn.Tessaryn.updater-test.");

bool isLoopbackHost(const QString &host)
{
    // QUrl gives an IPv6 literal without its brackets.
    const QString lower = host.toLower();
    return lower == QLatin1String("127.0.0.1") || lower == QLatin1String("localhost") || lower == QLatin1String("::1")
        || lower == QLatin1String("[::1]");
}

// The scheme exactly as written, before the first colon; QUrl would lower-case it.
QString rawScheme(const QString &text)
{
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    return colon < 0 ? QString() : text.left(colon);
}

// Whether the authority as written holds user information, even an empty one ("https://@host").
bool rawAuthorityHasUserInfo(const QString &text)
{
    const qsizetype start = text.indexOf(QLatin1String("://"));
    if (start < 0)
        return false;
    const qsizetype from = start + 3;
    qsizetype end = text.size();
    for (const QChar stop : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = text.indexOf(stop, from);
        if (at >= 0)
            end = std::min(end, at);
    }
    return text.mid(from, end - from).contains(QLatin1Char('@'));
}

} // namespace

Updater::Launch Updater::Launch::current(BundleInfo bundle, QStringList arguments, const Paths &paths,
                                         const Paths::Environment &environment)
{
    Launch launch;
    launch.bundle = std::move(bundle);
    launch.arguments = std::move(arguments);
    launch.dataDirectoryVariableSet = environment.variable
        && environment.variable(Paths::DataDirectoryVariable).has_value();
    launch.dataDirectoryConfigurationError = paths.dataDirectoryConfigurationError();
    launch.isDevelopment = paths.isDevelopment();
    return launch;
}

Updater::Updater(const Launch &launch, SoftwareUpdater *framework, QObject *parent)
    : QObject(parent),
      m_status(QStringLiteral("Updates are unavailable in this build."))
{
    // The package manager's copy never updates itself, whatever it was launched with; only a
    // development build run on its own is off for its own reason.
    if (launch.updatedByPackageManager) {
        // makeMenuItem() reads this and gives no item at all, where the other refusals below leave
        // a disabled one.
        m_offersUpdater = false;
        setStatus(launch.isDevelopment ? offForDevelopmentText() : packageManagerText());
        return;
    }
    QString refusal;
    const std::optional<Mode> mode = decideMode(launch, &refusal);
    if (!mode) {
        setStatus(refusal);
        return;
    }
    if (!validConfiguration(launch.bundle, *mode)) {
        setStatus(invalidConfigurationText());
        return;
    }

    if (framework)
        m_controller = framework->makeController();
    if (!m_controller) {
        // No component to start counts as a failed start.
        setStatus(couldNotStartText());
        return;
    }
    // Observing comes before the start, so values the controller sends while starting are not
    // missed.
    observe(m_controller.get());
    if (m_controller->start()) {
        // The error itself is not shown or kept.
        m_controller.reset();
        // observe() may already have set flags to true, and the controller that would correct them
        // is gone, so they are cleared by hand. The controller is reset first, so a listener woken
        // by these signals finds no check to start.
        assignFlag(&Updater::m_canCheckForUpdates, &Updater::canCheckForUpdatesChanged, false);
        assignFlag(&Updater::m_automaticallyChecksForUpdates, &Updater::automaticallyChecksForUpdatesChanged, false);
        assignFlag(&Updater::m_automaticallyDownloadsUpdates, &Updater::automaticallyDownloadsUpdatesChanged, false);
        assignFlag(&Updater::m_allowsAutomaticUpdates, &Updater::allowsAutomaticUpdatesChanged, false);
        setStatus(couldNotStartText());
        return;
    }
    setStatus(*mode == Mode::release ? releaseRunningText(framework->name()) : isolatedRunningText(framework->name()));
}

Updater::~Updater() = default;

QString Updater::offForDevelopmentText()
{
    return QStringLiteral("Updates are off for development and verification launches.");
}

QString Updater::packageManagerText()
{
    return QStringLiteral("Updates come from this system's package manager, with the rest of the system.");
}

QString Updater::offForIsolatedTestText()
{
    return QStringLiteral(
        "Updates are off. This test build needs an isolated data directory and explicit updater opt-in.");
}

QString Updater::invalidConfigurationText()
{
    return QStringLiteral(
        "Updates are unavailable: the signed bundle has invalid feed, public key, or version configuration.");
}

QString Updater::couldNotStartText()
{
    return QStringLiteral("The updater could not start. Check this build\u2019s release configuration.");
}

QString Updater::releaseRunningText(const QString &frameworkName)
{
    return QStringLiteral("Updates use %1. Automatic checks start after you give permission.").arg(frameworkName);
}

bool Updater::optsIntoIsolatedUpdates(const QStringList &arguments) { return arguments.contains(IsolatedOptIn); }

QString Updater::isolatedRunningText(const QString &frameworkName)
{
    return QStringLiteral("Isolated update verification is enabled with %1.").arg(frameworkName);
}

std::optional<Updater::Mode> Updater::decideMode(const Launch &launch, QString *status)
{
    const std::optional<QString> mode = launch.bundle.string(BundleInfo::UpdaterModeKey);
    // A bundle without the mode key gives an empty optional, which differs from both mode names
    // and ends in the development refusal.
    if (mode == IsolatedTestMode) {
        // Never falls back to the release branch, and ignores development detection and the
        // control server: an isolated test build is driven by exactly those launches.
        const std::optional<QString> domain = launch.bundle.string(BundleInfo::UpdaterDefaultsDomainKey);
        // All four are needed: the opt-in argument, the data directory variable, no error in that
        // directory's configuration, and a defaults domain under the test prefix. The domain is
        // tested for presence before it is read.
        const bool allowed = launch.arguments.contains(IsolatedOptIn) && launch.dataDirectoryVariableSet
            && !launch.dataDirectoryConfigurationError && domain && domain->startsWith(IsolatedDefaultsDomainPrefix);
        if (!allowed) {
            *status = offForIsolatedTestText();
            return std::nullopt;
        }
        return Mode::isolated;
    }
    const bool allowed = !launch.isDevelopment && !launch.arguments.contains(ControlPortArgument)
        && launch.bundle.string(BundleInfo::BuildConfigurationKey) == ReleaseText && mode == ReleaseText;
    if (!allowed) {
        *status = offForDevelopmentText();
        return std::nullopt;
    }
    return Mode::release;
}

bool Updater::validConfiguration(const BundleInfo &bundle, Mode mode)
{
    QString location = bundle.bundlePath();
    while (location.size() > 1 && location.endsWith(QLatin1Char('/')))
        location.chop(1);
    const qsizetype slash = location.lastIndexOf(QLatin1Char('/'));
    const QString lastComponent = location.mid(slash + 1);
    const qsizetype dot = lastComponent.lastIndexOf(QLatin1Char('.'));
    // The dot may not come first, so a folder named just ".app" is refused, as is a name without a
    // dot (-1). Case counts: "Name.App" fails.
    if (dot <= 0 || lastComponent.mid(dot + 1) != QLatin1String("app"))
        return false;

    const std::optional<QString> feed = bundle.string(BundleInfo::UpdateFeedURLKey);
    if (!feed || !validFeed(*feed, mode == Mode::isolated))
        return false;
    const std::optional<QString> key = bundle.string(BundleInfo::UpdatePublicKeyKey);
    if (!key || !validPublicKey(*key))
        return false;
    const std::optional<QString> version = bundle.string(BundleInfo::VersionKey);
    if (!version || !validBuildNumber(*version))
        return false;
    // A missing key is an empty optional and does not equal true, so the setting has to be present
    // and on.
    return bundle.boolean(BundleInfo::UpdateVerifyBeforeExtractionKey) == true;
}

// The tests common to both modes run first; after them an isolated build takes loopback hosts
// alone and a release build refuses them.
bool Updater::validFeed(const QString &feed, bool isolated)
{
    // Strict mode rejects malformed text, where QUrl's tolerant mode would repair it and the
    // checks would judge a different address from the one written.
    const QUrl url(feed, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString host = url.host();
    if (host.isEmpty())
        return false;
    if (!url.userName().isEmpty() || !url.password().isEmpty() || rawAuthorityHasUserInfo(feed) || url.hasFragment()
        || url.hasQuery())
        return false;
    if (!url.path().endsWith(QLatin1String(".xml")))
        return false;
    if (std::any_of(feed.cbegin(), feed.cend(), [](QChar c) { return c.isSpace(); }))
        return false;

    const QString scheme = rawScheme(feed);
    const bool loopback = isLoopbackHost(host);
    // Plain http is accepted here because traffic to a loopback address does not leave the
    // machine.
    if (isolated)
        return loopback && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));

    if (scheme != QLatin1String("https") || loopback || !host.contains(QLatin1Char('.')))
        return false;
    const QString lower = host.toLower();
    for (const char *reserved : {"example.com", "example.org", "example.net"}) {
        if (lower == QLatin1String(reserved))
            return false;
    }
    // The dot is part of each suffix: "feed.test" is refused, while "feed.contest" passes.
    for (const char *suffix : {".example", ".invalid", ".test", ".localhost"}) {
        if (lower.endsWith(QLatin1String(suffix)))
            return false;
    }
    return true;
}

bool Updater::validPublicKey(const QString &key)
{
    const QByteArray text = key.toLatin1();
    // toLatin1() cannot hold every character and replaces the others; converting back and
    // comparing finds such a loss.
    if (QString::fromLatin1(text) != key)
        return false;
    // 32 bytes take 44 characters of Base64, the last of them "=": ten full groups of three bytes
    // and one of two.
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != 32)
        return false;
    if (std::all_of(decoded.decoded.cbegin(), decoded.decoded.cend(), [](char byte) { return byte == 0; }))
        return false;
    // Only the canonical form passes: padded, without line breaks or other characters.
    return decoded.decoded.toBase64() == text;
}

// The first digit is 1 to 9 and up to three more may follow: "1" and "9999" pass, while "0", "012"
// and "10000" do not.
bool Updater::validBuildNumber(const QString &version)
{
    // A whole number from 1 to 9999 without a leading zero; nothing may follow, not even a line break.
    static const QRegularExpression pattern(QStringLiteral("\\A[1-9][0-9]{0,3}\\z"));
    return pattern.match(version).hasMatch();
}

void Updater::observe(SoftwareUpdaterController *controller)
{
    // Values are assigned as delivered, in the order the framework sends them.
    connect(controller, &SoftwareUpdaterController::canCheckForUpdatesChanged, this, [this](bool value) {
        assignFlag(&Updater::m_canCheckForUpdates, &Updater::canCheckForUpdatesChanged, value);
    });
    connect(controller, &SoftwareUpdaterController::automaticallyChecksForUpdatesChanged, this, [this](bool value) {
        assignFlag(&Updater::m_automaticallyChecksForUpdates, &Updater::automaticallyChecksForUpdatesChanged, value);
    });
    connect(controller, &SoftwareUpdaterController::automaticallyDownloadsUpdatesChanged, this, [this](bool value) {
        assignFlag(&Updater::m_automaticallyDownloadsUpdates, &Updater::automaticallyDownloadsUpdatesChanged, value);
    });
    connect(controller, &SoftwareUpdaterController::allowsAutomaticUpdatesChanged, this, [this](bool value) {
        assignFlag(&Updater::m_allowsAutomaticUpdates, &Updater::allowsAutomaticUpdatesChanged, value);
    });
    // Comes last, because values announced before the connections exist would not reach the flags.
    controller->announceCurrentValues();
}

// One routine serves the four flags through member pointers. Field and signal must belong
// together, as nothing checks the pair. Both signals go out even when the value is unchanged.
void Updater::assignFlag(bool Updater::*field, void (Updater::*changed)(bool), bool value)
{
    // Sent before the write, so a listener can still read the old value; the second signal follows
    // the write and finds the new one.
    Q_EMIT objectWillChange();
    this->*field = value;
    Q_EMIT(this->*changed)(value);
}

void Updater::setStatus(const QString &status)
{
    Q_EMIT objectWillChange();
    m_status = status;
    Q_EMIT statusChanged(m_status);
}

void Updater::checkForUpdates()
{
    if (m_canCheckForUpdates && m_controller)
        m_controller->checkForUpdates();
}

// The flag is not written here; it follows when the controller signals the change to the handlers
// set up in observe().
void Updater::setAutomaticChecks(bool enabled)
{
    if (m_controller)
        m_controller->setAutomaticallyChecksForUpdates(enabled);
}

void Updater::setAutomaticDownloads(bool enabled)
{
    // Turning downloads off is passed on whatever the permission; turning them on needs it.
    if (enabled && !m_allowsAutomaticUpdates)
        return;
    if (m_controller)
        m_controller->setAutomaticallyDownloadsUpdates(enabled);
}

// The result may be null, so a caller has to test it before adding it to a menu. Otherwise
// `parent` owns the item.
QAction *Updater::makeMenuItem(QObject *parent) const
{
    if (!m_offersUpdater)
        return nullptr;
    auto *item = new QAction(QStringLiteral("Check for Updates\u2026"), parent);
    if (!m_controller) {
        item->setEnabled(false);
        return item;
    }
    // The framework's own check action; it is offered only while a check can start.
    item->setEnabled(m_canCheckForUpdates);
    connect(this, &Updater::canCheckForUpdatesChanged, item, &QAction::setEnabled);
    // This goes straight to the controller and skips the test in checkForUpdates(); a disabled
    // QAction does not emit triggered when the user picks it, which takes the place of that test.
    connect(item, &QAction::triggered, m_controller.get(), &SoftwareUpdaterController::checkForUpdates);
    return item;
}
