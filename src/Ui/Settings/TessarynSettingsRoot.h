#pragma once

#include <QtWidgets/QWidget>

class MivoStore;
class MivoUpdater;
class OnboardingView;
class QLabel;
class QStackedWidget;

// The content of the settings window. Shows the onboarding until the user has completed it,
// then the settings, and above both the problems the user is to see: the activity failure (a
// file or link that could not be opened) and the store's own.
class TessarynSettingsRoot final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TessarynSettingsRoot)
public:
    // The store must outlive the view; the updater may be missing.
    TessarynSettingsRoot(MivoStore &store, MivoUpdater *updater, QWidget *parent = nullptr);
    ~TessarynSettingsRoot() override;

    enum class Page { onboarding, settings };
    Page page() const;
    // The problem texts shown now, in order; empty when there is none.
    QStringList messages() const;

    // The onboarding's last step: completes it, saves, and closes the window only when the save
    // succeeded (a failed save leaves the step showing with the store's error above it).
    void getStarted();

private:
    void refresh();

    MivoStore &m_store;
    MivoUpdater *m_updater;
    QLabel *m_messages;
    QStackedWidget *m_pages;
    OnboardingView *m_onboarding;
    QWidget *m_settings;
};
