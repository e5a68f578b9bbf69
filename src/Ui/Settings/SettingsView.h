#pragma once

#include "Models/HUD.h"
#include "Ui/Settings/SettingsContext.h"
#include "Ui/Settings/SettingsPage.h"

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

#include <optional>

class PermissionAccess;
class SettingsError;
class SymbolLabel;
class SettingsNote;
class Store;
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
class SettingsView final : public QWidget, public SettingsContext
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsView)
public:
    // The store and the updater must outlive the view; the updater may be missing (renders that
    // leave updates out). No first page means no sidebar row is chosen and General shows.
    SettingsView(Store &store, UpdatesPanel *updater, std::optional<SettingsPage> firstPage, QWidget *parent = nullptr);
    ~SettingsView() override;

    Store &store() const override { return m_store; }
    UpdatesPanel *updater() const override { return m_updater; }
    PermissionAccess &permissions() const override { return *m_permissions; }
    // The system's own reduce-motion setting.
    bool systemReduceMotion() const override;

    // --- View state, shared with the pages

    std::optional<SettingsPage> selection() const { return m_selection; }
    void setSelection(std::optional<SettingsPage> page) override;
    // The page on screen: the selection, or General without one.
    SettingsPage shownPage() const { return m_selection.value_or(SettingsPage::general); }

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
    void selectionChanged(std::optional<SettingsPage> selection);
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
    void showPage(SettingsPage page);
    QWidget *makePage(SettingsPage page);
    void syncSidebar();

    Store &m_store;
    UpdatesPanel *m_updater;
    PermissionAccess *m_permissions;

    std::optional<SettingsPage> m_selection;
    HUDKind m_selectedHUD = HUDKind::volume;
    std::optional<QString> m_hudPreviewMessage;

    QListWidget *m_sidebar = nullptr;
    SymbolLabel *m_sidebarSymbol = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    SettingsError *m_storeError = nullptr;
    SettingsError *m_activityError = nullptr;
    SettingsNote *m_storeNotice = nullptr;
    SettingsNote *m_activityNotice = nullptr;
    QScrollArea *m_form = nullptr;
    QWidget *m_page = nullptr;
    std::optional<SettingsPage> m_builtPage;
    QPointer<QMessageBox> m_resetConfirmation;
    QPointer<QDialog> m_onboardingSheet;
};
