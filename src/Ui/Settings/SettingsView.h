#pragma once

#include "Models/MivoHUD.h"
#include "Ui/Settings/MivoSettingsContext.h"
#include "Ui/Settings/MivoSettingsPage.h"

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

#include <optional>

class MivoPermissionAccess;
class MivoSettingsError;
class MivoSymbolLabel;
class MivoSettingsNote;
class MivoStore;
class QDialog;
class QLabel;
class QListWidget;
class QMessageBox;
class QScrollArea;
class QVBoxLayout;
class UpdatesPanel;

// The settings: a sidebar of the seven pages beside the detail column, which holds the page
// header, the store's and the activities' error banners and notices, and the selected
// page in a scrollable grouped form. The view keeps the state its pages share (the page shown,
// the open dialogs, the overlay kind chosen on the Activities page and its preview message); the
// pages keep none of their own and read the store and its panels whenever they publish.
//
// Switching pages builds the new page afresh, so it opens at its top with its embedded views in
// their first state. Coming on screen and every activation of the application re-read the
// Accessibility trust and refresh the calendar, so access granted elsewhere shows at once.
class SettingsView final : public QWidget, public MivoSettingsContext
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsView)
public:
    // The store and the updater must outlive the view; the updater may be missing (renders that
    // leave updates out). No first page means no sidebar row is chosen and General shows.
    SettingsView(MivoStore &store, UpdatesPanel *updater, std::optional<MivoSettingsPage> firstPage,
                 QWidget *parent = nullptr);
    ~SettingsView() override;

    MivoStore &store() const override { return m_store; }
    UpdatesPanel *updater() const override { return m_updater; }
    MivoPermissionAccess &permissions() const override { return *m_permissions; }
    // The system's own reduce-motion setting.
    bool systemReduceMotion() const override;

    // --- View state, shared with the pages

    std::optional<MivoSettingsPage> selection() const { return m_selection; }
    void setSelection(std::optional<MivoSettingsPage> page) override;
    // The page on screen: the selection, or General without one.
    MivoSettingsPage shownPage() const { return m_selection.value_or(MivoSettingsPage::general); }

    bool showsResetConfirmation() const;
    void setShowsResetConfirmation(bool shows) override;
    bool showsOnboarding() const;
    void setShowsOnboarding(bool shows) override;

    HUDKind selectedHUD() const override { return m_selectedHUD; }
    // Choosing another kind clears the preview message.
    void setSelectedHUD(HUDKind kind) override;
    std::optional<QString> hudPreviewMessage() const override { return m_hudPreviewMessage; }
    void setHudPreviewMessage(const std::optional<QString> &message) override;
    QMetaObject::Connection whenHudStateChanges(QObject *receiver, std::function<void()> changed) override;

    // --- Parts, for the window and tests

    QListWidget *sidebar() const { return m_sidebar; }
    QScrollArea *form() const { return m_form; }
    // The page's content inside the form.
    QWidget *page() const { return m_page; }
    QString headerTitle() const;
    QString headerSubtitle() const;
    // The banners and the notice above the page, top to bottom.
    QStringList bannerTexts() const;
    // The reset confirmation and the onboarding sheet while they show.
    QMessageBox *resetConfirmation() const;
    QDialog *onboardingSheet() const;

    // Re-reads the Accessibility trust and refreshes the calendar.
    void refreshAccess();

    static QString resetTitle();
    static QString resetMessage();
    static QString resetButtonTitle();
    static constexpr int SheetWidth = 700;
    static constexpr int SheetHeight = 550;

Q_SIGNALS:
    void selectionChanged(std::optional<MivoSettingsPage> selection);
    // The Activities page's overlay kind or preview message changed.
    void hudStateChanged();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildSidebar();
    QWidget *buildDetail();
    void refreshTint();
    void refreshBanners();
    void showPage(MivoSettingsPage page);
    QWidget *makePage(MivoSettingsPage page);
    void syncSidebar();

    MivoStore &m_store;
    UpdatesPanel *m_updater;
    MivoPermissionAccess *m_permissions;

    std::optional<MivoSettingsPage> m_selection;
    HUDKind m_selectedHUD = HUDKind::volume;
    std::optional<QString> m_hudPreviewMessage;

    QListWidget *m_sidebar = nullptr;
    MivoSymbolLabel *m_sidebarSymbol = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    MivoSettingsError *m_storeError = nullptr;
    MivoSettingsError *m_activityError = nullptr;
    MivoSettingsNote *m_storeNotice = nullptr;
    MivoSettingsNote *m_activityNotice = nullptr;
    QScrollArea *m_form = nullptr;
    QWidget *m_page = nullptr;
    std::optional<MivoSettingsPage> m_builtPage;
    QPointer<QMessageBox> m_resetConfirmation;
    QPointer<QDialog> m_onboardingSheet;
};
