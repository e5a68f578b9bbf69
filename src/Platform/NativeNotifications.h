#pragma once

#include "Base/CodedError.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <optional>

// The system's notification centre: its permission and the notifications it shows by itself.
// Every answer arrives later on the main thread, exactly once, never inside the call.
class NativeNotifications : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NativeNotifications)
public:
    // `unavailable`: there is no notification service to ask at the moment (on a desktop, no
    // notification server on the bus).
    enum class Authorization { notDetermined, denied, authorized, provisional, ephemeral, unavailable };

    struct Request
    {
        QString identifier;
        QString title;
        QString body;
        bool defaultSound = true;
        // Shown this many seconds after it was added, once; none shows it at once.
        std::optional<double> triggerSeconds;

        bool operator==(const Request &) const = default;
    };

    using SettingsCallback = std::function<void(Authorization)>;
    using RequestCallback = std::function<void(bool granted, std::optional<CodedError> error)>;
    using AddCallback = std::function<void(std::optional<CodedError> error)>;

    using QObject::QObject;
    ~NativeNotifications() override = default;

    virtual void notificationSettings(SettingsCallback done) = 0;
    // Asks for permission to show alerts with sound; the system may ask the user.
    virtual void requestAuthorization(RequestCallback done) = 0;
    // A request under an identifier that is already pending replaces it.
    virtual void add(const Request &request, AddCallback done) = 0;
    virtual void removePending(const QStringList &identifiers) = 0;
    virtual void removeDelivered(const QStringList &identifiers) = 0;

Q_SIGNALS:
    // The user opened a notification shown under this identifier (clicked it), which on every
    // system brings its application forward.
    void opened(const QString &identifier);
    // The service may have come or gone, so the permission read before may be out of date. Hosts
    // that cannot tell never send it.
    void availabilityChanged();
};
