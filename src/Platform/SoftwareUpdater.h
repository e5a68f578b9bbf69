#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

#include <memory>
#include <optional>

// One updater controller of a software-update framework: made unstarted and without delegates,
// started once, and observed through four flags. Every flag signal is also sent once with the
// current value when a receiver asks for it through `announceCurrentValues()`, so an observer
// can install itself and receive the initial values before the start.
class SoftwareUpdaterController : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SoftwareUpdaterController)
public:
    using QObject::QObject;
    ~SoftwareUpdaterController() override = default;

    // Sends the four flag signals with their current values, in the order of the signals below.
    virtual void announceCurrentValues() = 0;
    // Starts the updater; the error text when it could not start, none on success.
    virtual std::optional<QString> start() = 0;
    // A check the user asked for.
    virtual void checkForUpdates() = 0;
    virtual void setAutomaticallyChecksForUpdates(bool enabled) = 0;
    virtual void setAutomaticallyDownloadsUpdates(bool enabled) = 0;

Q_SIGNALS:
    void canCheckForUpdatesChanged(bool value);
    void automaticallyChecksForUpdatesChanged(bool value);
    void automaticallyDownloadsUpdatesChanged(bool value);
    void allowsAutomaticUpdatesChanged(bool value);
};

// The software-update framework the application links with. There is none on this platform
// yet: the application passes no framework, and the updater reports that it could not start.
class SoftwareUpdater
{
public:
    virtual ~SoftwareUpdater() = default;
    // The framework's name as the status sentences show it.
    virtual QString name() const = 0;
    virtual std::unique_ptr<SoftwareUpdaterController> makeController() = 0;
};
