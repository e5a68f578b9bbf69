#pragma once

#include <QtCore/QString>

class Store;
class QWidget;
class UpdatesPanel;

// Builds the settings window's surfaces one at a time, by name, so that they can be drawn
// outside the window (the control server's renders): one settings page, or the onboarding.
// Every surface reads the live store and its panels, as it does in the window.
class SettingsSurfaceFactory final
{
public:
    SettingsSurfaceFactory() = delete;

    // The settings view showing the page with this title ("General", "Appearance", "Media",
    // "Activities", "Weather", "Permissions", "About", exactly), made as a child of `parent`, so
    // that it starts in the parent's palette; null for any other text. The store must outlive
    // the view; the updater may be null (the About page then shows none).
    static QWidget *settings(const QString &page, Store &store, UpdatesPanel *updater, QWidget *parent);
    // The onboarding as the settings window first shows it, a child of `parent`. The store must
    // outlive the view.
    static QWidget *onboarding(Store &store, QWidget *parent);
};
