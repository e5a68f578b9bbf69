#pragma once

#include "Platform/FocusStatus.h"

#include <QtDBus/QDBusMessage>

#include <optional>

class FreedesktopNotificationService;

// Focus as the desktop's notification server shares it: its "Inhibited" property (do not disturb,
// on KDE Plasma and servers like it), read once per server and then followed through
// PropertiesChanged. A server that does not expose it, or no server at all, leaves Focus
// unavailable; nothing is ever asked of the user, so there is no permission to request.
class FreedesktopNotificationFocus final : public FocusStatus
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FreedesktopNotificationFocus)
public:
    // The service must outlive this.
    explicit FreedesktopNotificationFocus(FreedesktopNotificationService &service, QObject *parent = nullptr);
    ~FreedesktopNotificationFocus() override;

    // Allowed while the server shares its property; otherwise a status beyond the known ones.
    int authorizationStatus() const override;
    void requestAuthorization(std::function<void(int status)> done) override;
    std::optional<bool> isFocused() const override { return m_inhibited; }
    bool asksPermission() const override { return false; }
    std::optional<QString> missingService() const override;

    bool isLive() const { return m_inhibited.has_value(); }

    static constexpr int Allowed = 3;
    static constexpr int Unavailable = 4;

private Q_SLOTS:
    void onPropertiesChanged(const QDBusMessage &message);

private:
    void read();
    void setInhibited(std::optional<bool> inhibited);

    FreedesktopNotificationService &m_service;
    std::optional<bool> m_inhibited;
    quint64 m_readGeneration = 0;
};
