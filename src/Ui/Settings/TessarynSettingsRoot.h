#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>

class Store;
class QStackedWidget;
class SettingsView;
class UpdatesPanel;

// The content of the settings window: the onboarding while the user has not completed it, then
// the settings on General. It follows the store's completedOnboarding flag, so the same window
// switches as soon as the flag is published, and back should it ever be cleared.
class TessarynSettingsRoot final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TessarynSettingsRoot)
public:
    // The store must outlive the view; the updater may be missing.
    TessarynSettingsRoot(Store &store, UpdatesPanel *updater, QWidget *parent = nullptr);
    ~TessarynSettingsRoot() override;

    enum class Page { onboarding, settings };
    Page page() const;
    // The settings, once shown; they live as long as the root.
    SettingsView *settings() const { return m_settings; }
    QWidget *onboarding() const { return m_onboarding; }

    // The problem texts the onboarding or the settings show above their content, in order.
    QStringList messages() const;
    // The onboarding's "Get Started": completes it and, when the save succeeded, closes the window.
    void getStarted();

    // The onboarding for the window and for the settings' sheet; `dismiss` is called when it
    // has finished and its host should close.
    static QWidget *makeOnboarding(Store &store, QWidget *parent, std::function<void()> dismiss);

private:
    void refresh();

    Store &m_store;
    UpdatesPanel *m_updater;
    QStackedWidget *m_pages;
    QPointer<QWidget> m_onboarding;
    SettingsView *m_settings = nullptr;
};
