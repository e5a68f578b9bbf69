/*
 * Walks the user through three steps: an introduction, the permissions, and a few defaults. All
 * three pages are built once in the constructor and stay alive; m_step says which one shows, and
 * refresh() sets texts and visibility from the store, its access panel and PermissionAccess.
 * Buttons and shortcuts go through back() or primaryAction() to moveTo(), which changes m_step and
 * refreshes. Signals from the store and the panel end in refresh() as well. On the last step
 * getStarted() saves a completion flag, and dismissRequested goes out only if that save succeeds.
 */
#include "Ui/Settings/Onboarding/OnboardingView.h"

#include "Base/Paths.h"
#include "Platform/Workspace.h"
#include "Store/AccessPanel.h"
#include "Store/CalendarSettingsPanel.h"
#include "Store/PrivateIntegrations.h"
#include "Store/Store.h"
#include "Ui/Common/ClearScroll.h"
#include "Ui/Common/Font.h"
#include "Ui/Common/LayoutRows.h"
#include "Ui/Common/SymbolLabel.h"
#include "Ui/Settings/Common/CalendarSourceRecovery.h"
#include "Ui/Settings/Common/PermissionAccess.h"
#include "Ui/Settings/Common/PermissionRow.h"
#include "Ui/Settings/Common/PreferenceAccent.h"
#include "Ui/Settings/Common/PreferenceBinding.h"
#include "Ui/Settings/Common/SettingsError.h"
#include "Ui/Settings/Common/SettingsNote.h"
#include "Ui/Settings/Common/SettingsSection.h"
#include "Ui/Settings/Common/SettingsStyle.h"
#include "Ui/Settings/Common/SettingsToggle.h"
#include "Ui/Settings/SettingsWindowFrame.h"

#include <QtGui/QKeySequence>
#include <QtGui/QPainter>
#include <QtGui/QShortcut>
#include <QtGui/QShowEvent>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace {

using TextStyle = SettingsStyle::TextStyle;

// Side margin shared by the header, the banners, the step content and the footer, so their edges
// line up.
constexpr int Inset = 28;

struct StepHeading
{
    OnboardingStep step;
    const char *symbol;
    const char *title;
    const char *subtitle;
};

constexpr StepHeading Headings[] = {
    {OnboardingStep::welcome, "rectangle.topthird.inset.filled", "A little space. A useful place.",
     "Tessaryn brings playback, system status, and small tasks to the top of your display."},
    {OnboardingStep::permissions, "hand.raised", "Choose what to share.",
     "Grant access for the features you want. Your desktop remains in control."},
    {OnboardingStep::ready, "checkmark.circle", "Make yourself at home.",
     "Choose a few defaults, then open the panel to get started."},
};

// The step's number is the row index, so Headings has to follow the order of the enum; the row's
// own step member takes no part in the lookup.
const StepHeading &heading(OnboardingStep step) { return Headings[int(step)]; }

// A hairline in the separator colour of the palette in force.
class Divider final : public QWidget
{
public:
    explicit Divider(QWidget *parent = nullptr) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), SettingsStyle::separator(palette()));
    }
};

// One feature of the welcome step: its symbol, a title and a line on what it does.
QWidget *feature(const QString &symbol, const QString &title, const QString &detail, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = LayoutRows::row(12);
    row->setLayout(layout);
    auto *mark = new SymbolLabel(symbol, row->palette().color(SettingsStyle::SecondaryRole), 19, row);
    // A fixed box for the symbol makes the texts of all features start at the same distance from
    // the edge, however wide each symbol is.
    mark->setFixedSize(28, 27);
    layout->addWidget(mark, 0, Qt::AlignTop);
    auto *text = LayoutRows::column(4);
    text->addWidget(SettingsStyle::label(title, TextStyle::headline, false, row));
    text->addWidget(SettingsStyle::wrappingLabel(detail, TextStyle::callout, true, row));
    layout->addLayout(text, 1);
    return row;
}

} // namespace

OnboardingView *OnboardingView::make(Store &store, QWidget *parent, std::function<void()> dismiss)
{
    auto *view = new OnboardingView(store, parent);
    // An empty function makes no connection, and the caller can still connect to dismissRequested
    // itself. With the view as context object, the connection ends when the view is destroyed.
    if (dismiss)
        QObject::connect(view, &OnboardingView::dismissRequested, view, std::move(dismiss));
    return view;
}

OnboardingView::OnboardingView(Store &store, QWidget *parent)
    : QWidget(parent),
      m_store(store),
      m_permissions(new PermissionAccess(store.platform(), this)),
      // A development build or a launch with its own data directory, as the store's paths decide.
      m_development(store.paths().isDevelopment())
{
    setObjectName(QStringLiteral("OnboardingView"));
    // The steps scroll, so the view fits a small screen's settings window.
    setMinimumSize(620, SettingsWindowFrame::Minimum.height());
    // Drawn off screen too, where no window paints a background beneath it.
    setAutoFillBackground(true);
    // Has to come before the connections and the first refresh(), which uses the widgets created
    // here without checking them for null.
    build();

    // Each source of displayed state leads to the same full refresh, so it does not matter which
    // signal comes first or whether several report one change.
    connect(&m_store, &Store::preferencesChanged, this, &OnboardingView::refresh);
    connect(&m_store, &Store::lastErrorChanged, this, &OnboardingView::refresh);
    connect(&m_store.accessPanel(), &AccessPanel::changed, this, &OnboardingView::refresh);
    connect(m_permissions, &PermissionAccess::accessibilityGrantedChanged, this, &OnboardingView::refresh);
    // A permission granted in the system settings shows as soon as the user comes back.
    if (Workspace *workspace = m_store.platform().workspace)
        connect(workspace, &Workspace::applicationDidBecomeActive, this, &OnboardingView::refreshAccess);

    auto *backShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Left), this);
    // The shortcut works while the focus is in this view or one of its children, and leaves the
    // key alone elsewhere in the window.
    backShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(backShortcut, &QShortcut::activated, this, &OnboardingView::back);
    // Qt treats the main Return key and the keypad's Enter as different keys, so each needs a
    // shortcut of its own.
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        auto *primary = new QShortcut(QKeySequence(key), this);
        primary->setContext(Qt::WidgetWithChildrenShortcut);
        connect(primary, &QShortcut::activated, this, &OnboardingView::primaryAction);
    }
    refresh();
}

OnboardingView::~OnboardingView() = default;

QString OnboardingView::stepTitle(OnboardingStep step) { return QString::fromUtf8(heading(step).title); }

// --- Building

void OnboardingView::build()
{
    auto *root = LayoutRows::column(0, this);

    // Header.
    auto *header = LayoutRows::row(8);
    header->setContentsMargins(Inset, 22, Inset, 18);
    auto *mark = new SymbolLabel(QStringLiteral("rectangle.topthird.inset.filled"),
                                 palette().color(QPalette::WindowText), 15, this);
    header->addWidget(mark);
    header->addWidget(SettingsStyle::label(QStringLiteral("Tessaryn"), TextStyle::headline, false, this));
    header->addStretch(1);
    m_counter = SettingsStyle::label(QString(), TextStyle::caption, true, this);
    // Digits of equal width keep the counter from shifting as the step number changes.
    m_counter->setFont(Font::system(11, QFont::Normal, Font::Option::MonospacedDigits));
    header->addWidget(m_counter);
    root->addLayout(header);
    root->addWidget(new Divider(this));

    // What others report, above every step.
    m_storeError = new SettingsError(QString(), this);
    m_activityError = new SettingsError(QString(), this);
    m_activityNotice = new SettingsNote(QString(), QString(), this);
    // Each in a holder of its own that hides with it, so an absent one takes no room.
    for (QWidget *banner : {static_cast<QWidget *>(m_storeError), static_cast<QWidget *>(m_activityError),
                            static_cast<QWidget *>(m_activityNotice)}) {
        auto *holder = new QWidget(this);
        auto *row = LayoutRows::row(0);
        holder->setLayout(row);
        row->setContentsMargins(Inset, 12, Inset, 0);
        // refresh() shows and hides each banner through parentWidget(), so this holder must stay
        // its direct parent. Hiding the holder takes the margins away along with the banner.
        banner->setParent(holder);
        row->addWidget(banner);
        root->addWidget(holder);
    }

    // The step.
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The content is resized with the viewport, so the pages use its full width and only the
    // vertical direction scrolls.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("onboardingContent"));
    auto *column = LayoutRows::column(20, content);
    column->setContentsMargins(Inset, Inset, Inset, Inset);
    auto *headingColumn = LayoutRows::column(8);
    // Symbol and colour are starting values here: refresh() sets the symbol of the current step
    // and applyTint() the accent.
    m_stepSymbol = new SymbolLabel(QString::fromUtf8(heading(OnboardingStep::welcome).symbol),
                                   SettingsStyle::accent(this), 34, content);
    m_stepSymbol->setAccessibleName(QString());
    headingColumn->addWidget(m_stepSymbol, 0, Qt::AlignLeft);
    m_stepTitle = SettingsStyle::label(QString(), TextStyle::body, false, content);
    m_stepTitle->setFont(Font::system(28, QFont::DemiBold, Font::Option::Rounded));
    headingColumn->addWidget(m_stepTitle);
    m_stepSubtitle = SettingsStyle::wrappingLabel(QString(), TextStyle::callout, true, content);
    headingColumn->addWidget(m_stepSubtitle);
    column->addLayout(headingColumn);

    // Only the step shown takes room, so a short step does not scroll for a long one.
    for (QWidget *page : {buildWelcome(), buildPermissions(), buildReady()}) {
        // The builders return pages without a parent; from here on the content widget owns them.
        page->setParent(content);
        column->addWidget(page);
        // The order of appending gives each page its index, which refresh() compares with
        // int(m_step). The builders in the loop therefore have to run in the order of the steps.
        m_pages.append(page);
    }
    // Takes up the spare height, so a short step stays at the top instead of spreading out.
    column->addStretch(1);
    // The step sits on the window's own background.
    ClearScroll::setContent(m_scroll, content);
    root->addWidget(m_scroll, 1);

    root->addWidget(new Divider(this));

    // Footer.
    auto *footer = LayoutRows::row(12);
    footer->setContentsMargins(Inset, 18, Inset, 18);
    m_back = new QPushButton(QStringLiteral("Back"), this);
    // In a dialog, an auto-default button with the focus would answer Return, which belongs to the
    // primary action here.
    m_back->setAutoDefault(false);
    m_back->setFont(SettingsStyle::font(TextStyle::body));
    connect(m_back, &QPushButton::clicked, this, &OnboardingView::back);
    footer->addWidget(m_back);
    footer->addStretch(1);
    m_optional = SettingsStyle::label(QStringLiteral("All access is optional."), TextStyle::caption, true, this);
    footer->addWidget(m_optional);
    // The text is a starting value too: refresh() changes it to "Get Started" on the last step.
    m_primary = SettingsStyle::prominentButton(QStringLiteral("Continue"), this);
    connect(m_primary, &QPushButton::clicked, this, &OnboardingView::primaryAction);
    footer->addWidget(m_primary);
    root->addLayout(footer);
}

// Nothing on this page changes after it is built. refresh() only shows or hides it as a whole, so
// no member points to its parts.
QWidget *OnboardingView::buildWelcome()
{
    auto *page = new QWidget;
    auto *column = LayoutRows::column(16, page);
    column->addWidget(feature(QStringLiteral("play.rectangle"), QStringLiteral("Playback within reach"),
                              QStringLiteral("See the current track and control a supported player."), page));
    column->addWidget(
        feature(QStringLiteral("calendar.badge.clock"), QStringLiteral("Room for your next task"),
                QStringLiteral("Check upcoming meetings, run a timer, or keep files in the optional tray."), page));
    column->addWidget(feature(
        QStringLiteral("slider.horizontal.3"), QStringLiteral("Your desktop, at a glance"),
        QStringLiteral("Choose overlays for volume, brightness, battery, audio devices, and Do Not Disturb."), page));
    column->addWidget(new Divider(page));
    column->addWidget(new SettingsNote(
        QStringLiteral("Every feature is optional and stays on this computer. You can change any of them later "
                       "in Settings."),
        QString(), page));
    column->addStretch(1);
    return page;
}

// Creates every row and button the page can need, whatever the current access. Which of them show,
// and with what status, is left to refresh(), so a change of access never rebuilds the page.
QWidget *OnboardingView::buildPermissions()
{
    auto *page = new QWidget;
    auto *column = LayoutRows::column(14, page);
    AccessPanel &access = m_store.accessPanel();

    m_calendarRow = new PermissionRow(QStringLiteral("Calendar"), QStringLiteral("calendar"),
                                      QStringLiteral("Read upcoming events and meeting links."), QString(), page);
    m_allowCalendar = m_calendarRow->addAction(QStringLiteral("Allow Calendar Access"));
    // The press goes straight to the access panel and the row is not updated here; the outcome
    // shows when the panel's changed signal leads to refresh().
    connect(m_allowCalendar, &QPushButton::clicked, &access, &AccessPanel::requestCalendarAccess);
    m_permissions->addSettingsButton(m_calendarRow, PermissionAccess::Pane::calendars);
    column->addWidget(m_calendarRow);
    // The capture binds to the Store itself and not to this view, so the callback relies on the
    // store outliving the widget.
    m_recovery = new CalendarSourceRecovery([&store = m_store] { store.calendarSettingsPanel().useAllCalendars(); },
                                            page);
    column->addWidget(m_recovery);

    m_notificationRow = new PermissionRow(QStringLiteral("Notifications"), QStringLiteral("bell.badge"),
                                          QStringLiteral("Allow Tessaryn alerts, including timer alerts."), QString(),
                                          page);
    m_allowNotifications = m_notificationRow->addAction(QStringLiteral("Allow Notifications"));
    connect(m_allowNotifications, &QPushButton::clicked, &access, &AccessPanel::requestNotificationAccess);
    m_permissions->addSettingsButton(m_notificationRow, PermissionAccess::Pane::notifications);
    column->addWidget(m_notificationRow);

    // The optional Accessibility access, folded away until asked for.
    m_disclosure = new QToolButton(page);
    m_disclosure->setText(QStringLiteral("Optional notification monitoring"));
    m_disclosure->setCheckable(true);
    m_disclosure->setChecked(false);
    m_disclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_disclosure->setArrowType(Qt::RightArrow);
    m_disclosure->setAutoRaise(true);
    m_disclosure->setFont(SettingsStyle::font(TextStyle::body));
    column->addWidget(m_disclosure, 0, Qt::AlignLeft);
    m_accessibilityBox = new QWidget(page);
    auto *box = LayoutRows::column(0, m_accessibilityBox);
    box->setContentsMargins(0, 8, 0, 0);
    m_accessibilityRow = new PermissionRow(
        QStringLiteral("Notification monitoring"), QStringLiteral("accessibility"),
        QStringLiteral("Needed only for optional notification mirroring, which reads the desktop's notification "
                       "server. Granting access does not enable mirroring."),
        QString(), m_accessibilityBox);
    m_requestAccessibility = m_accessibilityRow->addAction(QStringLiteral("Request Access"));
    connect(m_requestAccessibility, &QPushButton::clicked, this, [this] {
        m_store.accessPanel().requestMirroringAccess();
        // The prompt does not wait for the answer; a grant shows at the next activation.
        m_permissions->refresh();
    });
    m_permissions->addSettingsButton(m_accessibilityRow, PermissionAccess::Pane::accessibility);
    box->addWidget(m_accessibilityRow);
    column->addWidget(m_accessibilityBox);
    // Matches the unchecked button by hand, because toggled fires only when the state changes.
    // refresh() leaves the box alone, so an opened section stays open when access or preferences
    // change.
    m_accessibilityBox->hide();
    connect(m_disclosure, &QToolButton::toggled, this, [this](bool open) {
        m_disclosure->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        m_accessibilityBox->setVisible(open);
    });

    // Shows the same activity error as the banner above the steps, but next to the rows whose
    // buttons can cause it.
    m_permissionError = new SettingsNote(QString(), QStringLiteral("exclamationmark.triangle"), page);
    column->addWidget(m_permissionError);
    // This desktop has no access requests to open: the buttons check access or open its settings.
    column->addWidget(new SettingsNote(QStringLiteral("You can continue without granting access."),
                                       QStringLiteral("hand.raised"), page));
    column->addStretch(1);
    return page;
}

// The controls are bound to the store through member pointers, so this view needs no change
// handlers for them. The launch-at-login switch and its note are kept as members because refresh()
// adjusts them to the kind of build.
QWidget *OnboardingView::buildReady()
{
    auto *page = new QWidget;
    auto *column = LayoutRows::column(16, page);

    auto *defaults = new SettingsSection(QString(), page);
    defaults->addRow(
        PreferenceBindings::toggle(m_store, &Preferences::enableMedia, QStringLiteral("Show media controls")));
    defaults->addRow(
        PreferenceBindings::toggle(m_store, &Preferences::expandOnHover, QStringLiteral("Expand the panel on hover")));
    m_launchAtLogin = PreferenceBindings::toggle(m_store, &Preferences::launchAtLogin,
                                                 QStringLiteral("Launch at login"));
    defaults->addRow(m_launchAtLogin);
    m_launchAtLoginNote = new SettingsNote(QStringLiteral("Launch at login is available in the release app."));
    defaults->addRow(m_launchAtLoginNote);
    defaults->addRow(PreferenceBindings::picker(m_store, &Preferences::expandedLayout,
                                                QStringLiteral("Expanded layout"),
                                                {{QStringLiteral("Now Playing"), QStringLiteral("media")},
                                                 {QStringLiteral("Calendar"), QStringLiteral("calendar")},
                                                 {QStringLiteral("Media & Calendar"), QStringLiteral("duo")}}));
    column->addWidget(defaults);

    // Offered only where the host has undocumented interfaces for it to govern.
    if (PrivateIntegrations::offered(m_store.platform())) {
        // Decided once, while the page is built; refresh() does not look at it again, so the
        // section neither appears nor goes away later.
        auto *integrations = new SettingsSection(QString(), page);
        integrations->addRow(PreferenceBindings::toggle(m_store, &Preferences::enablePrivateAPIs,
                                                        QStringLiteral("Enable private system integrations")));
        integrations->addNote(QStringLiteral("Now Playing, brightness, and Do Not Disturb can use undocumented "
                                             "system interfaces. Support varies by hardware and desktop version, and "
                                             "an update can disable these features. This does not bypass system "
                                             "permissions."),
                              QStringLiteral("info.circle"));
        column->addWidget(integrations);
    }
    column->addWidget(new SettingsNote(
        QStringLiteral("Settings includes opt-in weather, notification mirroring, and live system audio levels. Live "
                       "levels read the sound server's monitor of the playing output."),
        QString(), page));
    column->addStretch(1);
    return page;
}

// --- State

void OnboardingView::refresh()
{
    // Everything is worked out again from the current state, with no record of what changed, which
    // is why any signal or step change can simply call this.
    const Preferences &preferences = m_store.preferences();
    const AccessPanel &access = m_store.accessPanel();
    applyTint();

    // Header, banners and footer.
    m_counter->setText(QStringLiteral("%1 of 3").arg(int(m_step) + 1));
    // A missing text and an empty one both hide the holder. A missing one leaves the old text in
    // the label, where it stays out of sight and visibleTexts() skips it.
    const auto banner = [](SettingsError *view, const std::optional<QString> &text) {
        view->parentWidget()->setVisible(text.has_value() && !text->isEmpty());
        if (text)
            view->setText(*text);
    };
    banner(m_storeError, m_store.lastError());
    banner(m_activityError, access.activityError());
    const std::optional<QString> notice = access.activityNotice();
    m_activityNotice->parentWidget()->setVisible(notice.has_value() && !notice->isEmpty());
    if (notice)
        m_activityNotice->setText(*notice);
    // Hiding the button does not switch off its shortcut; on the first step it is the range check
    // in moveTo() that makes Ctrl+Left do nothing.
    m_back->setVisible(m_step != OnboardingStep::welcome);
    m_optional->setVisible(m_step == OnboardingStep::permissions);
    m_primary->setText(m_step == OnboardingStep::ready ? QStringLiteral("Get Started") : QStringLiteral("Continue"));

    // The step heading and page.
    const StepHeading &shown = heading(m_step);
    m_stepSymbol->setSymbol(QString::fromUtf8(shown.symbol));
    m_stepTitle->setText(QString::fromUtf8(shown.title));
    m_stepSubtitle->setText(QString::fromUtf8(shown.subtitle));
    // Leaves exactly one page visible: on the permissions step int(m_step) is 1, so only
    // m_pages[1] shows and the others give up their room in the layout.
    for (qsizetype i = 0; i < m_pages.size(); ++i)
        m_pages[i]->setVisible(i == int(m_step));

    // Permissions.
    const CalendarAccessState calendar = access.calendarAccess();
    // A feature switched off in the preferences loses its row here, whatever its access state.
    m_calendarRow->setVisible(preferences.enableCalendar);
    m_calendarRow->setStatus(calendarAccessText(calendar));
    m_allowCalendar->setVisible(PermissionAccess::offersCalendarRequest(calendar));
    // The recovery widget sits beside the calendar row, not inside it. Hiding the row would leave
    // it visible, so the preference is tested again.
    m_recovery->setVisible(preferences.enableCalendar && calendar == CalendarAccessState::needsReview);
    m_notificationRow->setVisible(preferences.enableNotifications);
    const AccessPanel::NotificationRow notifications = access.notificationRow();
    m_notificationRow->setStatus(notifications.status);
    m_allowNotifications->setVisible(notifications.offersAllow);
    // Updated even while the section is folded away, so opening it shows the current state without
    // another refresh.
    m_accessibilityRow->setStatus(m_permissions->accessibilityStatus());
    m_requestAccessibility->setVisible(!m_permissions->accessibilityGranted());
    const std::optional<QString> failure = access.activityError();
    m_permissionError->setVisible(failure.has_value() && !failure->isEmpty());
    if (failure)
        m_permissionError->setText(*failure);

    // Ready: launch at login only in the release app; a disabled switch keeps its value.
    m_launchAtLogin->setEnabled(!m_development);
    // Shown exactly when the switch is disabled, to tell the user why it cannot be changed.
    m_launchAtLoginNote->setVisible(m_development);
}

void OnboardingView::applyTint()
{
    const QColor accent = PreferenceAccent::color(m_store.preferences().accent);
    // refresh() runs for every reported change, so the tint is set again only when the accent
    // differs from the one in force.
    if (SettingsStyle::accent(this) != accent)
        SettingsStyle::tint(this, accent);
    // The symbol was handed its colour as a plain value in build(), so a new accent has to be
    // passed to it separately.
    m_stepSymbol->setColor(accent);
}

void OnboardingView::refreshAccess()
{
    // Asks again for states that can change outside the application. No widget is touched here; a
    // changed state reaches them through the signals connected in the constructor.
    m_permissions->refresh();
    m_store.accessPanel().refreshCalendar();
}

void OnboardingView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Only a show made by the program itself asks for the access states again here.
    if (!event->spontaneous())
        refreshAccess();
}

// --- Actions

void OnboardingView::moveTo(int index)
{
    // Steps outside 0 to 2 are dropped without a refresh: going back from the first step asks for
    // 0 - 1 = -1 and changes nothing.
    if (index < 0 || index > 2)
        return;
    // Has to be set before refresh(), which takes the heading, the page and the buttons from
    // m_step.
    m_step = OnboardingStep(index);
    refresh();
    // The steps share one scroll area, so without this a step would open at the offset where the
    // previous one was left.
    m_scroll->verticalScrollBar()->setValue(0);
    // The permission rows show current states when the page opens.
    if (m_step == OnboardingStep::permissions)
        refreshAccess();
}

void OnboardingView::back() { moveTo(int(m_step) - 1); }

void OnboardingView::primaryAction()
{
    // The footer button, Return and Enter all arrive here. The last step has no successor, so it
    // finishes the introduction instead of moving on.
    if (m_step == OnboardingStep::ready)
        getStarted();
    else
        moveTo(int(m_step) + 1);
}

void OnboardingView::getStarted()
{
    // Starts from a copy of the current preferences, so the defaults chosen on the last step are
    // kept and only the flag differs.
    Preferences preferences = m_store.preferences();
    preferences.completedOnboarding = true;
    m_store.setPreferences(preferences);
    // A failed save puts the flag back and publishes the store's error, shown above the step.
    if (m_store.savePreferences())
        Q_EMIT dismissRequested();
}

// Lists the texts a user could read in the view, taken from labels and buttons only; text that
// another kind of widget paints itself is not included. The order is that of the widget tree,
// which need not match the order on screen.
QStringList OnboardingView::visibleTexts() const
{
    QStringList texts;
    const QList<QWidget *> widgets = findChildren<QWidget *>();
    for (const QWidget *widget : widgets) {
        // Visibility is judged relative to this view, so the list is right even while the view
        // itself is not on screen. A widget inside a hidden page or holder is skipped along with
        // it.
        if (!widget->isVisibleTo(this))
            continue;
        QString text;
        if (const auto *label = qobject_cast<const QLabel *>(widget))
            text = label->text();
        else if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
            text = button->text();
        if (!text.isEmpty())
            texts.append(text);
    }
    return texts;
}
