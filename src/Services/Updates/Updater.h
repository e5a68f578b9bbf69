#pragma once

#include "Base/BundleInfo.h"
#include "Base/Paths.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <optional>

class QAction;
class SoftwareUpdater;
class SoftwareUpdaterController;

// The application's one update controller. At launch it decides once whether this process may
// update itself (release mode, isolated test mode, or off), checks the update configuration the
// bundle carries, and starts the software-update framework's controller when all of that holds.
// It mirrors four of the framework's flags and publishes one status sentence.
class Updater final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Updater)
public:
    // What the launch decision reads.
    struct Launch
    {
        // The information dictionary and the bundle's location; a missing dictionary is an empty one.
        BundleInfo bundle;
        // The process arguments (each compared whole).
        QStringList arguments;
        // TESSARYN_DATA_DIR is present in the environment.
        bool dataDirectoryVariableSet = false;
        // The data directory's configuration error, when the variable is malformed.
        std::optional<QString> dataDirectoryConfigurationError;
        // A development build or a launch with the data-directory variable.
        bool isDevelopment = false;
        // The system's package manager updates the program (no framework of its own here).
        bool updatedByPackageManager = false;

        // This process's launch: its bundle, its arguments and what the paths make of its environment.
        static Launch current(BundleInfo bundle, QStringList arguments, const Paths &paths,
                              const Paths::Environment &environment);
    };

    // Decides, validates and starts. `framework` may be null: there is then no component to
    // start, and a launch that passes every check reports that the updater could not start.
    Updater(const Launch &launch, SoftwareUpdater *framework, QObject *parent = nullptr);
    ~Updater() override;

    bool canCheckForUpdates() const { return m_canCheckForUpdates; }
    bool automaticallyChecksForUpdates() const { return m_automaticallyChecksForUpdates; }
    bool automaticallyDownloadsUpdates() const { return m_automaticallyDownloadsUpdates; }
    bool allowsAutomaticUpdates() const { return m_allowsAutomaticUpdates; }
    QString status() const { return m_status; }
    // Updates run in this process.
    bool hasController() const { return m_controller != nullptr; }
    // The program has an updater of its own; false where the system's package manager updates it,
    // which leaves nothing to switch or check here.
    bool offersUpdater() const { return m_offersUpdater; }

    // A check the user asked for; only while a check can start.
    void checkForUpdates();
    void setAutomaticChecks(bool enabled);
    // Enabling is ignored while the configuration does not allow automatic updates.
    void setAutomaticDownloads(bool enabled);
    // A new "Check for Updates…" item; disabled, and connected to nothing, while updates are off.
    // None where the package manager updates the program: there is nothing to check here.
    QAction *makeMenuItem(QObject *parent) const;

    // The launch opted into an isolated test build's updates, which run on any host.
    static bool optsIntoIsolatedUpdates(const QStringList &arguments);
    static QString offForDevelopmentText();
    static QString packageManagerText();
    static QString offForIsolatedTestText();
    static QString invalidConfigurationText();
    static QString couldNotStartText();
    static QString releaseRunningText(const QString &frameworkName);
    static QString isolatedRunningText(const QString &frameworkName);

Q_SIGNALS:
    void objectWillChange();
    void canCheckForUpdatesChanged(bool value);
    void automaticallyChecksForUpdatesChanged(bool value);
    void automaticallyDownloadsUpdatesChanged(bool value);
    void allowsAutomaticUpdatesChanged(bool value);
    void statusChanged(const QString &status);

private:
    enum class Mode { release, isolated };

    // The mode this launch may update in, or the status sentence that says why it may not.
    static std::optional<Mode> decideMode(const Launch &launch, QString *status);
    static bool validConfiguration(const BundleInfo &bundle, Mode mode);
    static bool validFeed(const QString &feed, bool isolated);
    static bool validPublicKey(const QString &key);
    static bool validBuildNumber(const QString &version);

    void observe(SoftwareUpdaterController *controller);
    void assignFlag(bool Updater::*field, void (Updater::*changed)(bool), bool value);
    void setStatus(const QString &status);

    bool m_canCheckForUpdates = false;
    bool m_automaticallyChecksForUpdates = false;
    bool m_automaticallyDownloadsUpdates = false;
    bool m_allowsAutomaticUpdates = false;
    bool m_offersUpdater = true;
    QString m_status;
    std::unique_ptr<SoftwareUpdaterController> m_controller;
};
