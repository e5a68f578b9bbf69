/*
 * Holds the settings window's content: a sidebar of pages beside a detail column with header,
 * banners and one scrolling page. A choice, from the sidebar or from a page through
 * SettingsContext, runs through setSelection(), which stores it, marks the sidebar row, builds the
 * page and then tells listeners. Pages are made on demand and get this view as their context, so
 * the overlay state they share lives here and outlasts a page switch. Tint, banners and access
 * checks are refreshed from signals of the store, its panels and the workspace. The two dialogs
 * are tracked by pointers that double as their shown state.
 */
#include "Ui/Settings/SettingsView.h"

#include "Platform/Platform.h"
#include "Platform/Workspace.h"
#include "Store/ActivityMessagesPanel.h"
#include "Store/CalendarSettingsPanel.h"
#include "Store/Store.h"
#include "Ui/Common/Font.h"
#include "Ui/Common/LayoutRows.h"
#include "Ui/Common/Symbol.h"
#include "Ui/Common/SymbolLabel.h"
#include "Ui/Settings/Common/PermissionAccess.h"
#include "Ui/Settings/Common/PreferenceAccent.h"
#include "Ui/Settings/Common/SettingsError.h"
#include "Ui/Settings/Common/SettingsNote.h"
#include "Ui/Settings/Common/SettingsStyle.h"
#include "Ui/Settings/Onboarding/OnboardingView.h"
#include "Ui/Settings/Pages/AboutPage.h"
#include "Ui/Settings/Pages/ActivitiesPage.h"
#include "Ui/Settings/Pages/AppearancePage.h"
#include "Ui/Settings/Pages/GeneralPage.h"
#include "Ui/Settings/Pages/MediaPage.h"
#include "Ui/Settings/Pages/PermissionsPage.h"
#include "Ui/Settings/Pages/WeatherPage.h"
#include "Ui/Settings/SettingsWindowFrame.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QShowEvent>
#include <QtWidgets/QAbstractSlider>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QVBoxLayout>

using Style = SettingsStyle;

namespace {

// Carries the page's enum value on a sidebar item, apart from the title and the symbol name, which
// use Qt's own roles.
constexpr int PageRole = Qt::UserRole + 1;
constexpr int SidebarWidth = 172;

// A sidebar row: the page symbol in the tint and the title; the chosen row sits on a rounded
// tint-coloured plate with white text, as a desktop sidebar shows its selection.
class SidebarDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        // The body text padded 3 points above and below, plus the plate's own inset.
        return {option.rect.width(), QFontMetrics(Style::font(Style::TextStyle::body)).height() + 6 + 8};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The view hands the same painter to one row after another, so pen, brush, font and render
        // hint are put back at the end.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF plate = QRectF(option.rect).adjusted(8, 1, -8, -1);
        const bool chosen = option.state.testFlag(QStyle::State_Selected);
        const QColor tint = option.palette.color(QPalette::Highlight);
        if (chosen) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(tint);
            painter->drawRoundedRect(plate, 6, 6);
        } else if (option.state.testFlag(QStyle::State_MouseOver)) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(Style::separator(option.palette));
            painter->drawRoundedRect(plate, 6, 6);
        }
        // The symbol's box runs from 8 to 26 within the plate and the title starts at 34, which
        // leaves a gap of 8 between them. A change to one offset needs the other adjusted.
        const QRectF symbol(plate.left() + 8, plate.top(), 18, plate.height());
        // The decoration role holds a symbol name here, not an icon, so this delegate has to draw
        // it.
        Symbol::paint(*painter, symbol, index.data(Qt::DecorationRole).toString(), chosen ? QColor(Qt::white) : tint,
                      15);
        painter->setFont(Style::font(Style::TextStyle::body));
        painter->setPen(chosen ? QColor(Qt::white) : option.palette.color(QPalette::WindowText));
        painter->drawText(plate.adjusted(34, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft,
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
    }
};

// Padding around a banner of the detail column; hidden with its banner.
QWidget *padded(QWidget *content, QWidget *parent)
{
    auto *holder = new QWidget(parent);
    auto *column = LayoutRows::column(0, holder);
    column->setContentsMargins(24, 0, 24, 10);
    // Adding the banner to the holder's layout makes the holder its parent. refreshBanners() and
    // bannerTexts() rely on that when they reach the holder through parentWidget().
    column->addWidget(content);
    return holder;
}

} // namespace

SettingsView::SettingsView(Store &store, UpdatesPanel *updater, std::optional<SettingsPage> firstPage, QWidget *parent)
    : QWidget(parent),
      m_store(store),
      m_updater(updater),
      m_permissions(new PermissionAccess(store.platform(), this)),
      m_selection(firstPage)
{
    setObjectName(QStringLiteral("SettingsView"));
    // Pages scroll: the view fits a small screen's settings window (see SettingsWindowFrame).
    setMinimumSize(SettingsWindowFrame::Minimum);
    // Drawn off screen too, where no window paints a background beneath it.
    setAutoFillBackground(true);
    auto *split = LayoutRows::row(0);
    setLayout(split);
    split->addWidget(buildSidebar());
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(Style::SecondaryRole);
    divider->setFixedWidth(1);
    split->addWidget(divider);
    split->addWidget(buildDetail(), 1);

    connect(&m_store, &Store::preferencesChanged, this, &SettingsView::refreshTint);
    connect(&m_store, &Store::lastErrorChanged, this, &SettingsView::refreshBanners);
    connect(&m_store, &Store::lastNoticeChanged, this, &SettingsView::refreshBanners);
    connect(&m_store.activityMessagesPanel(), &ActivityMessagesPanel::changed, this, &SettingsView::refreshBanners);
    // The platform may come without a workspace; access is then checked again only when the view
    // is shown.
    if (Workspace *workspace = m_store.platform().workspace)
        connect(workspace, &Workspace::applicationDidBecomeActive, this, &SettingsView::refreshAccess);

    refreshTint();
    refreshBanners();
    // The first page is already in m_selection, so setSelection() would return early; the page and
    // the sidebar are set up directly, and no selectionChanged is sent for it.
    showPage(shownPage());
    syncSidebar();
}

SettingsView::~SettingsView() = default;

QWidget *SettingsView::buildSidebar()
{
    auto *sidebar = new QWidget(this);
    sidebar->setObjectName(QStringLiteral("sidebar"));
    sidebar->setFixedWidth(SidebarWidth);
    sidebar->setAutoFillBackground(true);
    QPalette colors = sidebar->palette();
    const QColor window = colors.color(QPalette::Window);
    // Sets the sidebar off from the window in either palette. A dark window colour is brightened
    // by 18 percent, so a brightness of 50 becomes 59; a light one is divided by 1.04, so 255
    // becomes about 245.
    colors.setColor(QPalette::Window, window.lightnessF() < 0.5 ? window.lighter(118) : window.darker(104));
    sidebar->setPalette(colors);

    auto *column = LayoutRows::column(12, sidebar);
    auto *header = LayoutRows::row(10);
    header->setContentsMargins(16, 20, 16, 0);
    m_sidebarSymbol = new SymbolLabel(QStringLiteral("rectangle.topthird.inset.filled"), QColor(), 20, sidebar);
    header->addWidget(m_sidebarSymbol, 0, Qt::AlignVCenter);
    auto *names = LayoutRows::column(2);
    names->addWidget(Style::label(QStringLiteral("Tessaryn"), Style::TextStyle::headline, false, sidebar));
    names->addWidget(Style::label(QStringLiteral("Settings"), Style::TextStyle::caption, true, sidebar));
    header->addLayout(names, 1);
    column->addLayout(header);

    m_sidebar = new QListWidget(sidebar);
    m_sidebar->setFrameShape(QFrame::NoFrame);
    // The list does not take ownership of a delegate, so the list is made its parent to have it
    // deleted along.
    m_sidebar->setItemDelegate(new SidebarDelegate(m_sidebar));
    m_sidebar->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_sidebar->setMouseTracking(true);
    m_sidebar->viewport()->setAutoFillBackground(false);
    m_sidebar->setAutoFillBackground(false);
    m_sidebar->setSelectionMode(QAbstractItemView::SingleSelection);
    m_sidebar->setAccessibleName(QStringLiteral("Settings pages"));
    // Items are added in the order of the enum, which makes an item's row equal to its page's
    // value; syncSidebar() finds items by that.
    for (const SettingsPage page : SettingsPageAllCases) {
        auto *item = new QListWidgetItem(SettingsPages::title(page), m_sidebar);
        item->setData(Qt::DecorationRole, SettingsPages::symbol(page));
        item->setData(PageRole, static_cast<int>(page));
    }
    connect(m_sidebar, &QListWidget::itemSelectionChanged, this, [this] {
        // An empty selection is passed over, so clearing the list by hand does not take the chosen
        // page away.
        const QList<QListWidgetItem *> chosen = m_sidebar->selectedItems();
        if (!chosen.isEmpty())
            setSelection(static_cast<SettingsPage>(chosen.first()->data(PageRole).toInt()));
    });
    column->addWidget(m_sidebar, 1);
    return sidebar;
}

QWidget *SettingsView::buildDetail()
{
    auto *detail = new QWidget(this);
    detail->setObjectName(QStringLiteral("detail"));
    auto *column = LayoutRows::column(0, detail);

    auto *header = LayoutRows::column(5);
    header->setContentsMargins(24, 24, 24, 14);
    m_title = Style::label(QString(), Style::TextStyle::body, false, detail);
    m_title->setFont(Font::system(25, QFont::DemiBold, Font::Option::Rounded));
    m_subtitle = Style::label(QString(), Style::TextStyle::callout, true, detail);
    header->addWidget(m_title);
    header->addWidget(m_subtitle);
    column->addLayout(header);

    // The banners start without text. The constructor's call of refreshBanners() hides those that
    // have nothing to say, before the view is first seen.
    m_storeError = new SettingsError(QString(), detail);
    m_storeNotice = new SettingsNote(QString(), QString(), detail);
    m_activityError = new SettingsError(QString(), detail);
    m_activityNotice = new SettingsNote(QString(), QString(), detail);
    for (QWidget *banner : {static_cast<QWidget *>(m_storeError), static_cast<QWidget *>(m_storeNotice),
                            static_cast<QWidget *>(m_activityError), static_cast<QWidget *>(m_activityNotice)})
        column->addWidget(padded(banner, detail));

    m_form = new QScrollArea(detail);
    m_form->setObjectName(QStringLiteral("form"));
    m_form->setFrameShape(QFrame::NoFrame);
    // The page is fitted to the width of the scroll area, which matters as the horizontal bar is
    // switched off.
    m_form->setWidgetResizable(true);
    m_form->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_form->viewport()->setAutoFillBackground(false);
    column->addWidget(m_form, 1);
    return detail;
}

bool SettingsView::systemReduceMotion() const { return m_store.systemReducesMotion(); }

// The equality check makes a repeated choice harmless. The new value is stored before the sidebar
// is synced, as that reads it, and the signal comes last, so listeners find the view already
// switched.
void SettingsView::setSelection(std::optional<SettingsPage> page)
{
    if (m_selection == page)
        return;
    m_selection = page;
    syncSidebar();
    showPage(shownPage());
    Q_EMIT selectionChanged(m_selection);
}

void SettingsView::syncSidebar()
{
    // Clearing and selecting would make the list report a change and call setSelection() again
    // from within itself, so its signals are held back until this returns.
    const QSignalBlocker quiet(m_sidebar);
    m_sidebar->clearSelection();
    if (m_selection) {
        // The enum value serves as the row: permissions, with the value 5, is the sixth item.
        // Without a selection no row is marked.
        QListWidgetItem *item = m_sidebar->item(static_cast<int>(*m_selection));
        item->setSelected(true);
        m_sidebar->setCurrentItem(item);
    }
    m_sidebar->viewport()->update();
}

void SettingsView::showPage(SettingsPage page)
{
    m_title->setText(SettingsPages::title(page));
    m_subtitle->setText(SettingsPages::subtitle(page));
    // The page is the form's identity: another page is built anew and opens at its top.
    if (m_builtPage == page && m_page)
        return;
    // The old page may be the one whose button asked for the switch; it goes on a later turn.
    if (QWidget *old = m_form->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    m_builtPage = page;
    m_page = makePage(page);
    m_page->setObjectName(QStringLiteral("page.") + SettingsPages::title(page));
    // From here on the scroll area owns the page, which makePage() created without a parent.
    m_form->setWidget(m_page);
    // Scrolling the form over a slider or a menu must not change a setting on the way.
    const auto guard = [this](QWidget *control) {
        // Strong focus leaves out the wheel. A combo box accepts focus from the wheel by default
        // and would then count as chosen in eventFilter() as soon as the user scrolled over it.
        control->setFocusPolicy(Qt::StrongFocus);
        control->installEventFilter(this);
    };
    for (QAbstractSlider *slider : m_page->findChildren<QAbstractSlider *>())
        guard(slider);
    for (QComboBox *menu : m_page->findChildren<QComboBox *>())
        guard(menu);
}

bool SettingsView::eventFilter(QObject *watched, QEvent *event)
{
    // A control the user has not chosen hands the wheel to the form, which scrolls.
    if (event->type() == QEvent::Wheel) {
        auto *control = qobject_cast<QWidget *>(watched);
        if (control && !control->hasFocus() && m_form) {
            // The event goes straight to the scroll bar, and returning true keeps it from the
            // control. With focus on the control, the event passes through below and changes the
            // value as usual.
            QCoreApplication::sendEvent(m_form->verticalScrollBar(), event);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QWidget *SettingsView::makePage(SettingsPage page)
{
    switch (page) {
    case SettingsPage::general:
        return new GeneralPage(*this);
    case SettingsPage::appearance:
        return new AppearancePage(*this);
    case SettingsPage::media:
        return new MediaPage(*this);
    case SettingsPage::activities:
        return new ActivitiesPage(*this);
    case SettingsPage::weather:
        return new WeatherPage(*this);
    case SettingsPage::permissions:
        return new PermissionsPage(*this);
    case SettingsPage::about:
        return new AboutPage(*this);
    }
    // Reached only by a value outside the enum, as each page has its case above; the caller thus
    // gets a page and never null.
    return new GeneralPage(*this);
}

// Runs on any change of the preferences, not just of the accent. The symbol keeps a colour of its
// own and the sidebar rows are painted by the delegate, so both are dealt with apart from the
// view's tint.
void SettingsView::refreshTint()
{
    const QColor accent = PreferenceAccent::color(m_store.preferences().accent);
    Style::tint(this, accent);
    m_sidebarSymbol->setColor(accent);
    m_sidebar->viewport()->update();
}

void SettingsView::refreshBanners()
{
    const auto show = [](QWidget *banner, const std::optional<QString> &text, auto setText) {
        // A missing text and an empty one both hide the banner. Its old text then stays in the
        // label, so visibility, not text, tells whether there is a message.
        const bool shows = text && !text->isEmpty();
        if (shows)
            setText(*text);
        // The holder is switched rather than the banner, so that the padding goes too and an
        // absent message leaves no gap.
        banner->parentWidget()->setVisible(shows);
    };
    show(m_storeError, m_store.lastError(), [this](const QString &text) { m_storeError->setText(text); });
    show(m_storeNotice, m_store.lastNotice(), [this](const QString &text) { m_storeNotice->setText(text); });
    const ActivityMessagesPanel &activities = m_store.activityMessagesPanel();
    show(m_activityError, activities.lastError(), [this](const QString &text) { m_activityError->setText(text); });
    show(m_activityNotice, activities.lastNotice(), [this](const QString &text) { m_activityNotice->setText(text); });
}

QString SettingsView::headerTitle() const { return m_title->text(); }

QString SettingsView::headerSubtitle() const { return m_subtitle->text(); }

// Lists the messages from top to bottom as the column shows them. isVisibleTo() asks whether a
// banner would show if the view did, so the answer also holds for a view that is not on screen.
QStringList SettingsView::bannerTexts() const
{
    QStringList texts;
    if (m_storeError->parentWidget()->isVisibleTo(this))
        texts.append(m_storeError->text());
    if (m_storeNotice->parentWidget()->isVisibleTo(this))
        texts.append(m_storeNotice->text());
    if (m_activityError->parentWidget()->isVisibleTo(this))
        texts.append(m_activityError->text());
    if (m_activityNotice->parentWidget()->isVisibleTo(this))
        texts.append(m_activityNotice->text());
    return texts;
}

void SettingsView::setSelectedHUD(HUDKind kind)
{
    if (m_selectedHUD == kind)
        return;
    m_selectedHUD = kind;
    // The preview message belongs to the former kind and goes with it. It is cleared directly, not
    // through setHudPreviewMessage(), so that one signal covers both changes.
    m_hudPreviewMessage.reset();
    Q_EMIT hudStateChanged();
}

void SettingsView::setHudPreviewMessage(const std::optional<QString> &message)
{
    if (m_hudPreviewMessage == message)
        return;
    m_hudPreviewMessage = message;
    Q_EMIT hudStateChanged();
}

QMetaObject::Connection SettingsView::whenHudStateChanges(QObject *receiver, std::function<void()> changed)
{
    return connect(this, &SettingsView::hudStateChanged, receiver, std::move(changed));
}

// There is no separate flag: the box is shown as long as the pointer is set, and the finished
// handler clears it.
bool SettingsView::showsResetConfirmation() const { return !m_resetConfirmation.isNull(); }

bool SettingsView::showsOnboarding() const { return !m_onboardingSheet.isNull(); }

QMessageBox *SettingsView::resetConfirmation() const { return m_resetConfirmation.data(); }

QDialog *SettingsView::onboardingSheet() const { return m_onboardingSheet.data(); }

void SettingsView::setShowsResetConfirmation(bool shows)
{
    // Rules out a second box, and guarantees below that there is one to reject.
    if (shows == showsResetConfirmation())
        return;
    if (!shows) {
        m_resetConfirmation->reject();
        return;
    }
    auto *box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("resetConfirmation"));
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(resetTitle());
    box->setTextFormat(Qt::PlainText);
    box->setText(resetTitle());
    box->setInformativeText(resetMessage());
    QPushButton *cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton *reset = box->addButton(resetButtonTitle(), QMessageBox::DestructiveRole);
    // Both Return and Escape lead to Cancel, so a reset takes a deliberate choice of the other
    // button.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    box->setWindowModality(Qt::WindowModal);
    connect(reset, &QPushButton::clicked, this, [this] {
        // The store reports a failed save itself, in the banner above the page.
        m_store.resetPreferences();
    });
    // Comes on each way of closing, reject() from above included. The comparison leaves the
    // pointer alone should it already name another box, and deletion is put off because the box is
    // still sending this signal.
    connect(box, &QMessageBox::finished, this, [this, box] {
        if (m_resetConfirmation == box)
            m_resetConfirmation = nullptr;
        box->deleteLater();
    });
    m_resetConfirmation = box;
    // open() returns at once instead of waiting for an answer, so the pointer is set beforehand
    // and the result arrives through the connections above.
    box->open();
}

void SettingsView::setShowsOnboarding(bool shows)
{
    if (shows == showsOnboarding())
        return;
    if (!shows) {
        // Ends in the finished handler below, as accept() does, so the pointer is cleared in one
        // place however the sheet closes.
        m_onboardingSheet->reject();
        return;
    }
    auto *sheet = new QDialog(this, Qt::Sheet);
    sheet->setObjectName(QStringLiteral("onboardingSheet"));
    sheet->setWindowTitle(QStringLiteral("Tessaryn"));
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setFixedSize(SheetWidth, SheetHeight);
    auto *column = LayoutRows::column(0, sheet);
    // The onboarding knows nothing of the dialog around it; it gets a callback that closes the
    // sheet.
    column->addWidget(OnboardingView::make(m_store, sheet, [sheet] { sheet->accept(); }));
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        if (m_onboardingSheet == sheet)
            m_onboardingSheet = nullptr;
        sheet->deleteLater();
    });
    m_onboardingSheet = sheet;
    sheet->open();
}

// Access can be changed in the system's settings while the application is in the background, so it
// is read again when the application becomes active and when the view is shown. The permissions
// page follows through the signals it listens to.
void SettingsView::refreshAccess()
{
    m_permissions->refresh();
    m_store.calendarSettingsPanel().refresh();
}

void SettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored, and are left out; those the application causes lead to a fresh check.
    if (!event->spontaneous())
        refreshAccess();
}

// Serves the confirmation twice, as window title and as main text.
QString SettingsView::resetTitle() { return QStringLiteral("Reset all settings?"); }

QString SettingsView::resetMessage()
{
    return QStringLiteral("This restores the default settings. Your files and calendar events stay in place.");
}

QString SettingsView::resetButtonTitle() { return QStringLiteral("Reset Settings"); }
