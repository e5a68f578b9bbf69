#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

#include <functional>

class CalendarSourceRecovery;
class PermissionAccess;
class PermissionRow;
class SettingsError;
class SettingsNote;
class SettingsToggle;
class Store;
class SymbolLabel;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;

// The steps of the first-run guide, in order.
enum class OnboardingStep { welcome = 0, permissions = 1, ready = 2 };

// The three-step first-run guide: what the panel does, the access it may ask for, and a few first
// preferences. Every switch and the picker save at once; "Get Started" completes the guide and
// asks to be dismissed only when that save succeeded. Above the steps it shows the store's and
// the activity controller's errors and the controller's notice, verbatim.
class OnboardingView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OnboardingView)
public:
    // The store must outlive the view.
    explicit OnboardingView(Store &store, QWidget *parent = nullptr);
    ~OnboardingView() override;
    // The guide for a window or a sheet; `dismiss` is called when it has finished and its host
    // should close.
    static OnboardingView *make(Store &store, QWidget *parent, std::function<void()> dismiss);

    OnboardingStep step() const { return m_step; }
    // Shows the step with that index; an index outside 0 to 2 changes nothing. Opening the
    // permissions step refreshes the Accessibility flag and the calendar state.
    void moveTo(int index);
    // The primary button: "Continue", or "Get Started" on the last step.
    void primaryAction();
    void back();
    // Completes the guide: sets completedOnboarding and saves; dismissRequested on success.
    void getStarted();

    PermissionAccess &permissions() const { return *m_permissions; }
    QPushButton *backButton() const { return m_back; }
    QPushButton *primaryButton() const { return m_primary; }
    // The visible texts of the header, banners, step and footer, in reading order.
    QStringList visibleTexts() const;
    // The rows of the permissions step, for tests.
    PermissionRow *calendarRow() const { return m_calendarRow; }
    PermissionRow *notificationRow() const { return m_notificationRow; }
    PermissionRow *accessibilityRow() const { return m_accessibilityRow; }
    CalendarSourceRecovery *calendarRecovery() const { return m_recovery; }
    QToolButton *accessibilityDisclosure() const { return m_disclosure; }
    SettingsToggle *launchAtLoginToggle() const { return m_launchAtLogin; }

    static QString stepTitle(OnboardingStep step);

    QSize sizeHint() const override { return {700, 550}; }
    QSize minimumSizeHint() const override { return {620, 500}; }

Q_SIGNALS:
    // The guide finished with a successful save; a sheet closes on it.
    void dismissRequested();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void build();
    QWidget *buildWelcome();
    QWidget *buildPermissions();
    QWidget *buildReady();
    void refresh();
    void refreshAccess();
    void applyTint();

    Store &m_store;
    PermissionAccess *m_permissions;
    const bool m_development;
    OnboardingStep m_step = OnboardingStep::welcome;

    QLabel *m_counter = nullptr;
    SettingsError *m_storeError = nullptr;
    SettingsError *m_activityError = nullptr;
    SettingsNote *m_activityNotice = nullptr;
    QScrollArea *m_scroll = nullptr;
    SymbolLabel *m_stepSymbol = nullptr;
    QLabel *m_stepTitle = nullptr;
    QLabel *m_stepSubtitle = nullptr;
    QList<QWidget *> m_pages;
    QPushButton *m_back = nullptr;
    QLabel *m_optional = nullptr;
    QPushButton *m_primary = nullptr;

    PermissionRow *m_calendarRow = nullptr;
    QPushButton *m_allowCalendar = nullptr;
    CalendarSourceRecovery *m_recovery = nullptr;
    PermissionRow *m_notificationRow = nullptr;
    QPushButton *m_allowNotifications = nullptr;
    QToolButton *m_disclosure = nullptr;
    QWidget *m_accessibilityBox = nullptr;
    PermissionRow *m_accessibilityRow = nullptr;
    QPushButton *m_requestAccessibility = nullptr;
    SettingsNote *m_permissionError = nullptr;

    SettingsToggle *m_launchAtLogin = nullptr;
    SettingsNote *m_launchAtLoginNote = nullptr;
};
