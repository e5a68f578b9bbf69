#pragma once

#include "Models/HUD.h"
#include "Ui/Settings/SettingsPage.h"

#include <QtCore/QMetaObject>
#include <QtCore/QString>

#include <functional>
#include <optional>

class PermissionAccess;
class Store;
class QObject;
class UpdatesPanel;

// What a settings page may use of the view that shows it: the store, the shared access checks
// and the view state the pages share. The pages know only this, so the view that builds them
// and the pages it builds do not include each other.
class SettingsContext
{
public:
    virtual Store &store() const = 0;
    // May be missing (renders that leave updates out).
    virtual UpdatesPanel *updater() const = 0;
    virtual PermissionAccess &permissions() const = 0;
    // The system's own reduce-motion setting.
    virtual bool systemReduceMotion() const = 0;

    virtual void setSelection(std::optional<SettingsPage> page) = 0;
    virtual void setShowsResetConfirmation(bool shows) = 0;
    virtual void setShowsOnboarding(bool shows) = 0;

    // The overlay kind chosen on the Activities page and its preview message.
    virtual HUDKind selectedHUD() const = 0;
    virtual void setSelectedHUD(HUDKind kind) = 0;
    virtual std::optional<QString> hudPreviewMessage() const = 0;
    virtual void setHudPreviewMessage(const std::optional<QString> &message) = 0;
    // Calls `changed` in the context of `receiver` whenever the overlay kind or the preview
    // message changes, until the receiver goes.
    virtual QMetaObject::Connection whenHudStateChanges(QObject *receiver, std::function<void()> changed) = 0;

protected:
    SettingsContext() = default;
    ~SettingsContext() = default;
    SettingsContext(const SettingsContext &) = delete;
    SettingsContext &operator=(const SettingsContext &) = delete;
};
