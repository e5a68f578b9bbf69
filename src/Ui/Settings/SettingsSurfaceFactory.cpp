#include "Ui/Settings/SettingsSurfaceFactory.h"

#include "Ui/Settings/SettingsPage.h"
#include "Ui/Settings/SettingsView.h"
#include "Ui/Settings/TessarynSettingsRoot.h"

QWidget *SettingsSurfaceFactory::settings(const QString &title, Store &store, UpdatesPanel *updater, QWidget *parent)
{
    const std::optional<SettingsPage> page = SettingsPages::fromTitle(title);
    if (!page)
        return nullptr;
    // Everything else of the view starts as a new window's does: no dialog, no preview message.
    return new SettingsView(store, updater, *page, parent);
}

QWidget *SettingsSurfaceFactory::onboarding(Store &store, QWidget *parent)
{
    // A render has no host to close.
    return TessarynSettingsRoot::makeOnboarding(store, parent, {});
}
