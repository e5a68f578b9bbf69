#pragma once

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

#include <functional>
#include <optional>

// The system's private now-playing framework: what it reports about the item playing now, the
// commands the playing application enables, and the commands it forwards to that application.
// Every entry point may be missing on a given system; the reader degrades entry by entry.
// Info dictionaries hold the framework's values as QVariant: texts (QString), numbers (double,
// integer or bool), dates (QDateTime) and byte data (QByteArray).
class NowPlayingFramework : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NowPlayingFramework)
public:
    // The framework's C entry points; each is false when the system does not export it.
    struct Entries
    {
        bool getInfo = false;
        bool getPID = false;
        bool getPlaying = false;
        bool sendCommand = false;
        bool setElapsedTime = false;
        bool registerForNotifications = false;
        bool unregisterForNotifications = false;
        bool operator==(const Entries &) const = default;
    };

    // The failure of an asynchronous info request.
    struct RequestError
    {
        QString domain;
        qint64 code = 0;
        QString description;
        bool operator==(const RequestError &) const = default;
    };

    using InfoCallback = std::function<void(std::optional<QVariantMap> info)>;
    using RequestCallback = std::function<void(std::optional<QVariantMap> info, std::optional<RequestError> error)>;

    using QObject::QObject;
    ~NowPlayingFramework() override = default;

    // The framework library could be opened. When false every other answer is empty.
    virtual bool isLoaded() const = 0;
    virtual Entries entries() const = 0;
    // The text held by the exported constant of that name; none when the library exports no
    // such constant or it holds nothing.
    virtual std::optional<QString> constant(const QString &name) const = 0;

    // The now-playing request class and the members that pass their signature checks: the local
    // item class method, and the asynchronous request instance method.
    virtual bool hasRequestClass() const = 0;
    virtual bool hasLocalItemMethod() const = 0;
    virtual bool hasRequestMethod() const = 0;

    // Synchronous reflective reads of the local player. Each is none when the class, the
    // method or the object it returns is missing.
    virtual std::optional<QVariantMap> localNowPlayingInfo() = 0;
    // One element per supported-command object: its dictionary representation, or an invalid
    // QVariant for an object without one.
    virtual QVariantList localSupportedCommands() = 0;
    virtual std::optional<QString> localPlayerBundleIdentifier() = 0;

    // Asynchronous reads. Each answers once, on the main thread, after the call has returned;
    // requestNowPlayingInfo() returns false (and never answers) without the request method.
    virtual bool requestNowPlayingInfo(RequestCallback done) = 0;
    virtual void getNowPlayingInfo(InfoCallback done) = 0;
    virtual void getNowPlayingApplicationPID(std::function<void(qint32 pid)> done) = 0;
    virtual void getNowPlayingApplicationIsPlaying(std::function<void(bool playing)> done) = 0;

    // Forwards a command to the now-playing application; whether the framework accepted it.
    virtual bool sendCommand(qint32 command, const QVariantMap &options) = 0;
    virtual void setElapsedTime(double seconds) = 0;

    // Asks the framework to post its change notifications (notificationPosted) until
    // unregistered.
    virtual void registerForNotifications() = 0;
    virtual void unregisterForNotifications() = 0;

Q_SIGNALS:
    // The framework posted a notification of that name, on the main thread.
    void notificationPosted(const QString &name);
};
