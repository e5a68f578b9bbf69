#pragma once

#include "Base/CodedError.h"
#include "Base/EnumText.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <optional>

// Registration of the application to start at login. The raw values are the registration
// service's own status codes.
enum class LoginItemStatus {
    notRegistered = 0,
    enabled = 1,
    requiresApproval = 2,
    notFound = 3,
};

inline constexpr auto LoginItemStatusTexts = enumText<LoginItemStatus>(
    {{LoginItemStatus::notRegistered, u"notRegistered"},
     {LoginItemStatus::enabled, u"enabled"},
     {LoginItemStatus::requiresApproval, u"requiresApproval"},
     {LoginItemStatus::notFound, u"notFound"}});

QString toString(LoginItemStatus status);
bool fromString(QStringView text, LoginItemStatus *out);

// Launch at login for the main application (on Linux: an XDG autostart entry).
class LaunchAtLogin : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LaunchAtLogin)
public:
    using QObject::QObject;
    ~LaunchAtLogin() override = default;

    // The registration as the system sees it now.
    virtual LoginItemStatus status() const = 0;
    // Each returns the error when the system refused the change, none on success.
    virtual std::optional<CodedError> registerLoginItem() = 0;
    virtual std::optional<CodedError> unregisterLoginItem() = 0;

Q_SIGNALS:
    // The registration changed without this application asking (for example in the system's
    // settings). Not every system reports this; callers also re-read on activation.
    void statusChanged();
};
