/*
 * Builds one of two calendar layouts once, in the constructor, and afterwards only refills the
 * same widgets. Clicks change nothing here directly: they call the calendar panel, whose change
 * signals lead back to render(), which takes a fresh snapshot and hands it to the labels, day
 * cells, schedule and summary. Parts that a layout lacks stay null, so code shared by both layouts
 * tests for them. The widgets must exist before the signals are connected and the first render
 * runs. The condensed layout's popover is built on demand, filled by the same render() and
 * destroyed when it closes.
 */
#include "Ui/Calendar/CalendarView.h"

#include "Base/Clock.h"
#include "Store/CalendarPanel.h"
#include "Ui/Calendar/CalendarDayCell.h"
#include "Ui/Calendar/CalendarSchedule.h"
#include "Ui/Calendar/CalendarTextButton.h"
#include "Ui/Common/Font.h"
#include "Ui/Common/IconButton.h"
#include "Ui/Common/LayoutRows.h"
#include "Ui/Common/NotchStyle.h"
#include "Ui/Common/PanelMenu.h"
#include "Ui/Common/PlainLabel.h"
#include "Ui/Common/ShareWaitRow.h"
#include "Ui/Common/Symbol.h"

#include <QtCore/QPointer>
#include <QtGui/QAction>
#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QVBoxLayout>

namespace {

// Divides evenly among the seven day columns: 168 / 7 = 24 pixels each.
constexpr int MonthColumnWidth = 168;
constexpr int SymbolButtonExtent = 19;
constexpr int MonthHeaderHeight = 19;
constexpr int WeekdayRowHeight = 11;
constexpr int DayHeaderHeight = 58;
constexpr int BottomRowHeight = 15;
// The condensed layout has no height to spare. With 17-pixel cells its grid is 11 + 1 + 6 * 17 =
// 114, and header, grid and summary with two gaps of 3 come to 19 + 3 + 114 + 3 + 26 = 165, the
// view's Height. Enlarging one part means shrinking another.
constexpr int SummaryMinimumHeight = 26;
constexpr QSize PopoverSize(280, 230);

// Takes the title before the symbol, while IconButton takes the symbol first. Both are strings, so
// swapped arguments would still compile.
IconButton *symbolButton(const QString &title, const QString &symbol, QWidget *parent)
{
    auto *button = new IconButton(symbol, title, 10, true, parent);
    button->setFrameSize(QSize(SymbolButtonExtent, SymbolButtonExtent));
    return button;
}

// The calendar menu's button: its symbol at 11 points, in a square of the given side.
IconButton *makeMenuButton(int extent, QWidget *parent)
{
    auto *button = new IconButton(QStringLiteral("line.3.horizontal.decrease.circle"),
                                  QStringLiteral("Calendar sources and actions"), 11, true, parent);
    button->setFrameSize(QSize(extent, extent));
    return button;
}

// The condensed layout's summary of the selected day: a symbol, the first event (or why there
// is none) over its time, how many more events there are, and a chevron. A click opens the
// schedule in a popover.
class SummaryButton final : public QAbstractButton
{
public:
    explicit SummaryButton(QWidget *parent) : QAbstractButton(parent)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setMinimumHeight(SummaryMinimumHeight);
    }

    // Runs on each render, including those caused by changes that don't touch the summary, so
    // equal texts return early without a repaint. The title is part of the accessible name, which
    // therefore has to be renewed along with it.
    void present(const QString &symbol, const QString &title, const QString &detail, const QString &count)
    {
        if (symbol == m_symbol && title == m_title && detail == m_detail && count == m_count)
            return;
        m_symbol = symbol;
        m_title = title;
        m_detail = detail;
        m_count = count;
        setAccessibleName(QStringLiteral("Show selected day schedule, ") + title);
        update();
    }

    QString title() const { return m_title; }
    QString detail() const { return m_detail; }
    QString count() const { return m_count; }

    QSize sizeHint() const override { return QSize(120, SummaryMinimumHeight); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Set before anything is drawn, so the symbol, texts, chevron and count all dim together
        // while the button is pressed.
        painter.setOpacity(isDown() ? 0.7 : 1.0);
        const QRectF area(rect());
        qreal x = 0;
        const qreal middle = area.center().y();
        Symbol::paint(painter, QRectF(x, middle - 6, 12, 12), m_symbol, NotchStyle::white(0.55), 10);
        x += 12 + 5;

        const QFont titleFont = Font::system(9, QFont::Medium);
        const QFont detailFont = Font::system(8);
        const QFont countFont = Font::system(9);
        const qreal chevronWidth = 7;
        // Includes the 5-pixel gap between the count and the chevron, so that an empty count takes
        // no room at all.
        const qreal countWidth = m_count.isEmpty() ? 0 : QFontMetricsF(countFont).horizontalAdvance(m_count) + 5;
        // The texts get what the fixed parts leave. In a 168-pixel button with a count 10 pixels
        // wide, x is 17 and countWidth 15, which leaves 168 - 17 - 15 - 7 - 5 = 124. The lower
        // bound of 0 keeps a very narrow button from producing a negative width.
        const qreal textWidth = std::max<qreal>(0, area.width() - x - countWidth - chevronWidth - 5);
        const QFontMetricsF titleMetrics(titleFont);
        const QFontMetricsF detailMetrics(detailFont);
        // Title, a one-pixel gap and detail are centred as one block, so the pair stays in the
        // middle whatever heights the two fonts have.
        const qreal block = titleMetrics.height() + 1 + detailMetrics.height();
        const qreal top = middle - block / 2;
        painter.setFont(titleFont);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(x, top, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         titleMetrics.elidedText(m_title, Qt::ElideRight, textWidth));
        painter.setFont(detailFont);
        painter.setPen(NotchStyle::white(0.5));
        painter.drawText(QRectF(x, top + titleMetrics.height() + 1, textWidth, detailMetrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         detailMetrics.elidedText(m_detail, Qt::ElideRight, textWidth));

        // Laid out from the right edge inwards. In the 168-pixel example the chevron starts at 161
        // and the count's area at 146; the count ends at 156, 5 pixels before the chevron, and the
        // texts end at 141, 5 pixels before the count.
        qreal right = area.width() - chevronWidth;
        Symbol::paint(painter, QRectF(right, middle - 4, chevronWidth, 8), u"chevron.right", Qt::white, 7);
        if (!m_count.isEmpty()) {
            painter.setFont(countFont);
            painter.setPen(NotchStyle::white(0.6));
            right -= countWidth;
            painter.drawText(QRectF(right, 0, countWidth - 5, area.height()), Qt::AlignRight | Qt::AlignVCenter,
                             m_count);
        }
    }

private:
    QString m_symbol;
    QString m_title;
    QString m_detail;
    QString m_count;
};

// Ends a column's items at one height, whatever the layout would give them.
void fixHeight(QWidget *widget, int height) { widget->setFixedHeight(height); }

} // namespace

// m_condensed has to be set before the body runs, because makeMonthHeader() and makeMonthGrid()
// read it to place the menu button and to choose the cell height.
CalendarView::CalendarView(CalendarPanel &calendar, const Clock &clock, UrlOpener *opener, bool condensed,
                           QWidget *parent)
    : QWidget(parent),
      m_calendar(calendar),
      m_clock(clock),
      m_opener(opener),
      m_condensed(condensed)
{
    setAccessibleName(QStringLiteral("Calendar"));
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    setPalette(palette);
    setFixedHeight(Height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    if (condensed) {
        QVBoxLayout *column = LayoutRows::column(3, this);
        column->addWidget(makeMonthHeader());
        column->addWidget(makeMonthGrid());
        m_summary = new SummaryButton(this);
        connect(m_summary, &QAbstractButton::clicked, this, &CalendarView::openCondensedSchedule);
        column->addWidget(m_summary, 1);
        // In the summary's place while it shows.
        m_wait = new ShareWaitRow(this);
        column->addWidget(m_wait, 1);
    } else {
        QHBoxLayout *row = LayoutRows::row(12);
        setLayout(row);
        QVBoxLayout *scheduleColumn = LayoutRows::column(6);
        // The header is made without a parent. It becomes a child of the view when scheduleColumn
        // is added to the row below, as the row is already installed on the view.
        scheduleColumn->addWidget(makeDayHeader(&m_weekday, &m_dayNumber));
        // Under the button that asked for the launch it tells of.
        m_wait = new ShareWaitRow(this);
        scheduleColumn->addWidget(m_wait);
        m_schedule = new CalendarSchedule(calendar, opener, this);
        scheduleColumn->addWidget(m_schedule, 1);
        row->addLayout(scheduleColumn, 1);

        auto *separator = new QWidget(this);
        separator->setObjectName(QStringLiteral("calendarSeparator"));
        separator->setFixedWidth(1);
        // The line is nothing but this widget's background: without the fill, the Window colour
        // set below would not be painted.
        separator->setAutoFillBackground(true);
        QPalette rule = separator->palette();
        rule.setColor(QPalette::Window, NotchStyle::white(0.1));
        separator->setPalette(rule);
        row->addWidget(separator);

        auto *month = new QWidget(this);
        month->setFixedWidth(MonthColumnWidth);
        QVBoxLayout *monthColumn = LayoutRows::column(4, month);
        monthColumn->addWidget(makeMonthHeader());
        monthColumn->addWidget(makeMonthGrid());
        // A container of fixed height, so the row keeps its place when render() hides "Today"; the
        // stretch after that button holds the menu button at the right edge.
        auto *bottom = new QWidget(month);
        fixHeight(bottom, BottomRowHeight);
        QHBoxLayout *bottomRow = LayoutRows::row(6);
        bottom->setLayout(bottomRow);
        m_today = new CalendarTextButton(QStringLiteral("Today"), Font::system(9, QFont::Medium), bottom);
        connect(m_today, &QAbstractButton::clicked, this, &CalendarView::selectToday);
        bottomRow->addWidget(m_today);
        bottomRow->addStretch(1);
        m_menuButton = makeMenuButton(BottomRowHeight, bottom);
        bottomRow->addWidget(m_menuButton);
        monthColumn->addWidget(bottom);
        monthColumn->addStretch(1);
        row->addWidget(month);
    }
    // The menu button comes from the month header when condensed and from the bottom row
    // otherwise. Connecting it here, after both branches, serves either one.
    if (m_menuButton)
        connect(m_menuButton, &QAbstractButton::clicked, this, &CalendarView::showMenu);

    // Every published change the view shows re-renders it.
    const auto again = [this] { render(); };
    connect(&calendar, &CalendarPanel::eventsChanged, this, again);
    connect(&calendar, &CalendarPanel::calendarSourcesChanged, this, again);
    connect(&calendar, &CalendarPanel::calendarEnabledChanged, this, again);
    connect(&calendar, &CalendarPanel::calendarDetailsHiddenChanged, this, again);
    connect(&calendar, &CalendarPanel::isRefreshingCalendarChanged, this, again);
    connect(&calendar, &CalendarPanel::selectedCalendarDateChanged, this, again);
    connect(&calendar, &CalendarPanel::calendarTodayChanged, this, again);
    connect(&calendar, &CalendarPanel::calendarAccessChanged, this, again);
    connect(&calendar, &CalendarPanel::waitingForChanged, this, again);
    connect(m_wait, &ShareWaitRow::stopWaiting, this, [this] { m_calendar.stopWaiting(); });

    // Fills the labels and cells at once, so the accessors give real values even before the view
    // is first shown.
    render();
}

void CalendarView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Shown again after the day or the loaded range moved on: the selected month is asked for.
    m_calendar.loadSelectedDate(m_calendar.selectedCalendarDate());
}

CalendarView::~CalendarView()
{
    // The popover is a child of the view, so the base destructor would delete it anyway, but only
    // after this class's members are gone. Its destroyed handler writes to m_popoverWeekday and
    // m_popoverNumber, so it has to go while they still exist.
    if (m_popover)
        delete m_popover.data();
}

QWidget *CalendarView::makeMonthHeader()
{
    auto *header = new QWidget(this);
    fixHeight(header, MonthHeaderHeight);
    QHBoxLayout *row = LayoutRows::row(2);
    header->setLayout(row);
    m_monthTitle = PlainLabel::make(QString(), Font::system(10, QFont::DemiBold), Qt::white, header);
    // Ignoring the text's own width lets a long month name take only the space the buttons leave,
    // instead of widening the column.
    m_monthTitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_monthTitle, 1);
    m_previous = symbolButton(QStringLiteral("Previous month"), QStringLiteral("chevron.left"), header);
    m_next = symbolButton(QStringLiteral("Next month"), QStringLiteral("chevron.right"), header);
    connect(m_previous, &QAbstractButton::clicked, this, [this] { moveMonth(-1); });
    connect(m_next, &QAbstractButton::clicked, this, [this] { moveMonth(1); });
    row->addWidget(m_previous);
    row->addWidget(m_next);
    // The condensed layout has no bottom row, so the menu button sits beside the month arrows.
    if (m_condensed) {
        m_menuButton = makeMenuButton(SymbolButtonExtent, header);
        row->addWidget(m_menuButton);
    }
    return header;
}

QWidget *CalendarView::makeMonthGrid()
{
    auto *grid = new QWidget(this);
    QVBoxLayout *column = LayoutRows::column(1, grid);
    QHBoxLayout *weekdays = LayoutRows::row(0);
    for (int i = 0; i < 7; ++i) {
        QLabel *symbol = PlainLabel::make(QString(), Font::system(8, QFont::Medium), NotchStyle::white(0.45), grid);
        symbol->setAlignment(Qt::AlignCenter);
        symbol->setFixedHeight(WeekdayRowHeight);
        // With the text width ignored and equal stretches, the seven labels get equal widths and
        // line up with the day columns below, whatever the locale's names are.
        symbol->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        symbol->setAttribute(Qt::WA_TransparentForMouseEvents);
        weekdays->addWidget(symbol, 1);
        m_weekdays.append(symbol);
    }
    column->addLayout(weekdays);
    auto *days = new QGridLayout;
    days->setContentsMargins(0, 0, 0, 0);
    days->setSpacing(0);
    const int cellHeight = m_condensed ? 17 : 18;
    // Six weeks are enough for any month: 31 days starting in the last column need 6 + 31 = 37
    // cells. The cells are made once and given new days by render().
    for (int i = 0; i < 42; ++i) {
        auto *cell = new CalendarDayCell(cellHeight, grid);
        // The day is read at the click, not captured here, because the same cell stands for
        // different dates as the month changes.
        connect(cell, &QAbstractButton::clicked, this, [this, cell] { m_calendar.loadSelectedDate(cell->day().date); });
        // Fills row by row: cell 16 goes to row 2, column 2, both counted from 0.
        days->addWidget(cell, i / 7, i % 7);
        m_cells.append(cell);
    }
    for (int c = 0; c < 7; ++c)
        days->setColumnStretch(c, 1);
    column->addLayout(days);
    return grid;
}

// Serves both the full layout and the popover. The two labels are created empty and handed out
// through the pointers, so that render() can fill them; the caller has to give the returned header
// a parent or a layout.
QWidget *CalendarView::makeDayHeader(QLabel **weekday, QLabel **number)
{
    auto *header = new QWidget;
    fixHeight(header, DayHeaderHeight);
    QHBoxLayout *row = LayoutRows::row(7);
    header->setLayout(row);
    QVBoxLayout *texts = LayoutRows::column(0);
    *weekday = PlainLabel::make(QString(), Font::system(11, QFont::DemiBold), NotchStyle::white(0.65), header);
    *number = PlainLabel::make(QString(),
                               Font::system(38, QFont::Medium, Font::Option::Rounded | Font::Option::MonospacedDigits),
                               Qt::white, header);
    texts->addWidget(*weekday);
    texts->addWidget(*number);
    texts->addStretch(1);
    row->addLayout(texts);
    row->addStretch(1);
    IconButton *open = symbolButton(QStringLiteral("Open calendar app"), QStringLiteral("arrow.up.forward.app"),
                                    header);
    connect(open, &QAbstractButton::clicked, this, &CalendarView::openSelectedDay);
    row->addWidget(open, 0, Qt::AlignTop);
    if (!m_openCalendar)
        m_openCalendar = open;
    return header;
}

void CalendarView::render()
{
    // One snapshot with one reading of the clock feeds all the parts below, so they agree on what
    // today is even when a render falls at midnight.
    m_inputs = CalendarPresentation::Inputs::read(m_calendar, m_clock.now());
    const CalendarPresentation::Inputs &inputs = m_inputs;
    const QStringList waitingFor = m_calendar.waitingFor();
    m_wait->setShares(waitingFor);
    // In the condensed layout the summary gives up its place whenever at least one share is being
    // waited for, and returns once the list is empty.
    if (m_summary)
        m_summary->setVisible(waitingFor.isEmpty());

    m_monthTitle->setText(CalendarPresentation::monthTitle(inputs));
    const QStringList weekdays = CalendarPresentation::weekdays(inputs.calendar, inputs.locale);
    // value() gives an empty string past the end of the list, so a short list blanks the remaining
    // labels.
    for (int i = 0; i < m_weekdays.size(); ++i)
        m_weekdays.at(i)->setText(weekdays.value(i));
    const QList<CalendarPresentation::Day> days = CalendarPresentation::grid(
        inputs, [this](const QDateTime &day) { return m_calendar.events(day); });
    // Cells without a day are hidden instead of keeping an old date in view: with 35 days, cells
    // 35 to 41 would disappear.
    for (int i = 0; i < m_cells.size(); ++i) {
        m_cells.at(i)->setVisible(i < days.size());
        if (i < days.size())
            m_cells.at(i)->setDay(days.at(i));
    }

    const QString weekday = CalendarPresentation::weekdayTitle(inputs);
    const QString number = CalendarPresentation::dayNumber(inputs, inputs.selected);
    // The popover's labels are set only while it is open, and the view's own exist only in the
    // full layout, so either pointer may be null here.
    for (QLabel *label : {m_weekday, m_popoverWeekday}) {
        if (label)
            label->setText(weekday);
    }
    for (QLabel *label : {m_dayNumber, m_popoverNumber}) {
        if (label)
            label->setText(number);
    }
    if (m_today)
        m_today->setVisible(!CalendarPresentation::selectedIsToday(inputs));
    if (m_schedule)
        m_schedule->render(inputs);
    if (m_popoverSchedule)
        m_popoverSchedule->render(inputs);
    // The header knows the summary only as a QAbstractButton. The static cast holds because the
    // constructor assigns nothing but a SummaryButton to m_summary; the summary accessors below
    // rely on the same rule.
    if (auto *summary = static_cast<SummaryButton *>(m_summary)) {
        summary->present(inputs.detailsHidden ? QStringLiteral("lock.fill") : QStringLiteral("calendar"),
                         CalendarPresentation::condensedTitle(inputs), CalendarPresentation::condensedDetail(inputs),
                         CalendarPresentation::furtherEvents(inputs));
    }
}

CalendarSchedule *CalendarView::popoverSchedule() const { return m_popoverSchedule.data(); }

QString CalendarView::monthTitle() const { return m_monthTitle->text(); }

QStringList CalendarView::weekdayTitles() const
{
    QStringList titles;
    for (const QLabel *label : m_weekdays)
        titles.append(label->text());
    return titles;
}

// Empty in the condensed layout, which has no day header of its own; the popover's labels are not
// consulted.
QString CalendarView::weekdayTitle() const { return m_weekday ? m_weekday->text() : QString(); }

QString CalendarView::dayNumberTitle() const { return m_dayNumber ? m_dayNumber->text() : QString(); }

QString CalendarView::summaryTitle() const
{
    return m_summary ? static_cast<SummaryButton *>(m_summary)->title() : QString();
}

QString CalendarView::summaryDetail() const
{
    return m_summary ? static_cast<SummaryButton *>(m_summary)->detail() : QString();
}

QString CalendarView::summaryCount() const
{
    return m_summary ? static_cast<SummaryButton *>(m_summary)->count() : QString();
}

// Builds a new menu on each call, so its switches show the exclusions as they are at that moment.
// Entries that need only the panel guard the panel alone and still work after the view is gone.
QMenu *CalendarView::makeMenu(QWidget *parent)
{
    // The entries run after the menu closed, when the view may already be gone.
    const QPointer<CalendarView> self(this);
    const QPointer<CalendarPanel> panel(&m_calendar);
    QList<PanelMenu::Entry> entries{
        {.title = QStringLiteral("Today"),
         .run =
             [self] {
                 if (self)
                     self->selectToday();
             }},
        {.title = QStringLiteral("Refresh schedule"),
         .run =
             [panel] {
                 if (panel)
                     panel->refreshCalendar();
             }},
        {.title = QStringLiteral("Open calendar app"),
         .run =
             [self] {
                 if (self)
                     self->openSelectedDay();
             }},
    };
    const QList<CalendarSource> &sources = m_calendar.calendarSources();
    if (!m_calendar.calendarDetailsHidden() && !sources.isEmpty()) {
        entries.append(PanelMenu::Entry());
        for (const CalendarSource &source : sources) {
            // Copied, because the entry runs after this function has returned and the loop's
            // reference has ended.
            const QString id = source.id;
            const bool shown = !source.isExcluded;
            entries.append({.title = source.title + QStringLiteral(" · ") + source.account,
                            .checked = shown,
                            .run = [panel, id, shown] {
                                // Passing the old shown state flips the switch: a checked calendar
                                // has shown = true and becomes excluded, an unchecked one passes
                                // false and is included again.
                                if (panel)
                                    panel->setCalendarExcluded(id, shown);
                            }});
        }
    }
    return PanelMenu::make(entries, parent);
}

void CalendarView::showMenu()
{
    PanelMenu::popup(makeMenu(this), m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height())));
}

// There is no separate displayed month: stepping moves the selected day itself, and the title and
// grid follow with the next render. When no moved date can be worked out, the selection stays as
// it is.
void CalendarView::moveMonth(int months)
{
    const CalendarSystem calendar = m_calendar.calendarSystem();
    if (const std::optional<QDateTime> moved = CalendarPresentation::movedMonth(
            calendar, m_calendar.selectedCalendarDate(), months))
        m_calendar.loadSelectedDate(*moved);
}

// Uses the same clock as render(), so the day chosen here is the one the view treats as today.
void CalendarView::selectToday() { m_calendar.loadSelectedDate(m_clock.now()); }

void CalendarView::openSelectedDay() { m_calendar.openCalendar(m_calendar.selectedCalendarDate()); }

// Only for the condensed layout, since the popover is placed by m_summary, which is null in the
// full one.
void CalendarView::openCondensedSchedule()
{
    // The pointer clears itself when the popover is destroyed. Until then a further call does
    // nothing, so there is at most one popover.
    if (m_popover)
        return;
    auto *popover = new QWidget(this, Qt::Popup | Qt::FramelessWindowHint);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    // With margins of 12, the 58-pixel header and a gap of 8, the schedule gets 230 - 24 - 58 - 8
    // = 140 pixels of height and 280 - 24 = 256 of width.
    popover->setFixedSize(PopoverSize);
    popover->setAutoFillBackground(true);
    // The panel's popup colours as a whole, so the schedule's rows and controls read light on
    // dark; its body is black like the panel.
    PanelMenu::darken(popover);
    // Read back only after darken(), so that just the window colour is replaced and the other
    // popup colours stay.
    QPalette palette = popover->palette();
    palette.setColor(QPalette::Window, Qt::black);
    popover->setPalette(palette);
    QVBoxLayout *column = LayoutRows::column(8, popover);
    column->setContentsMargins(12, 12, 12, 12);
    QWidget *header = makeDayHeader(&m_popoverWeekday, &m_popoverNumber);
    header->setParent(popover);
    column->addWidget(header);
    m_popoverSchedule = new CalendarSchedule(m_calendar, m_opener, popover);
    column->addWidget(m_popoverSchedule, 1);
    // These two are plain pointers into the popover and would dangle once it closes, while
    // render() goes on testing them. m_popover and m_popoverSchedule are QPointers and need no
    // such reset.
    connect(popover, &QObject::destroyed, this, [this] {
        m_popoverWeekday = nullptr;
        m_popoverNumber = nullptr;
    });
    m_popover = popover;
    // Fills the new header and schedule before they appear. It has to come after makeDayHeader()
    // and the schedule's creation, as it reaches them through the members set there.
    render();
    popover->move(m_summary->mapToGlobal(QPoint(0, m_summary->height())));
    popover->show();
}
