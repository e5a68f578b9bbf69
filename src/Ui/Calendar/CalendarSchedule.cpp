/*
 * Shows the selected day's schedule as exactly one state at a time: a list of events, a short
 * notice, a request for access, a source review or a loading line. render works out the state and
 * a text key of what it displays, and calls rebuild only when that key differs from the last one.
 * rebuild empties the column and hands over to the show function of the state. Clicks go back to
 * the calendar panel or the URL opener, and the view changes only when render is called again with
 * new inputs.
 */
#include "Ui/Calendar/CalendarSchedule.h"

#include "Platform/UrlOpener.h"
#include "Store/CalendarPanel.h"
#include "Ui/Calendar/CalendarTextButton.h"
#include "Ui/Common/ClearScroll.h"
#include "Ui/Common/Font.h"
#include "Ui/Common/IconButton.h"
#include "Ui/Common/LayoutRows.h"
#include "Ui/Common/LockLabel.h"
#include "Ui/Common/NotchStyle.h"
#include "Ui/Common/PanelMenu.h"
#include "Ui/Common/PlainLabel.h"
#include "Ui/Common/SymbolLabel.h"
#include "Ui/Common/ToolTip.h"
#include "Ui/Common/WrappingLabel.h"
#include "Ui/Settings/Common/CalendarSourceRecovery.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include <tuple>

using Schedule = CalendarPresentation::Schedule;

namespace {

constexpr int RowSpacing = 5;
constexpr qreal RowRadius = 6;

// The row's texts, as one button that opens the event: the whole rectangle takes the click.
class DetailsButton final : public QAbstractButton
{
public:
    DetailsButton(const CalendarEvent &event, const QString &timeText, const QString &sourceText, QWidget *parent)
        : QAbstractButton(parent)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        QVBoxLayout *lines = LayoutRows::column(2, this);
        for (const auto &[text, font, color] :
             {std::tuple{event.title, Font::system(10, QFont::DemiBold), NotchStyle::white(1)},
              std::tuple{timeText, Font::system(9), NotchStyle::white(0.7)},
              std::tuple{sourceText, Font::system(8), NotchStyle::white(0.45)}}) {
            // One line each, cut with an ellipsis: a long title keeps the row's height.
            auto *line = new LockLabel(text, QString(), font, color, this);
            // Ignoring the width hint keeps a long title from widening the row; the line takes
            // whatever width the button has.
            line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            // Lets a press on the text fall through to the button, which would otherwise not see
            // it.
            line->setAttribute(Qt::WA_TransparentForMouseEvents);
            lines->addWidget(line);
        }
    }

protected:
    // QAbstractButton leaves painting to its subclasses, so an override is required. It draws
    // nothing because the child labels paint the texts and the row paints the background.
    void paintEvent(QPaintEvent *) override { }
};

// Identifies a row by its event id and the texts, colour and meeting address it is built from. The
// separator is a control character unlikely to occur in a title, so moving text from one field to
// its neighbour still changes the key. Whatever new field a row comes to show belongs here too, or
// render will keep the old row.
QString eventKey(const CalendarEvent &event, const QString &time, const QString &source)
{
    return QStringList{event.id, event.title,    time,
                       source,   event.colorHex, event.meetingURL ? event.meetingURL->toString() : QString()}
        .join(u'\x1f');
}

} // namespace

// --- Row

CalendarScheduleRow::CalendarScheduleRow(CalendarPanel &calendar, const CalendarEvent &event, const QString &timeText,
                                         const QString &sourceText, QWidget *parent)
    : QWidget(parent),
      m_event(event),
      m_timeText(timeText),
      m_sourceText(sourceText)
{
    setFixedHeight(Height);
    QHBoxLayout *row = LayoutRows::row(6);
    setLayout(row);
    // The left margin is the bar's offset of 5, its width of 3 and a gap of 6, so the texts start
    // at 14. paintEvent draws the bar with the same 5, 3 and vertical 4; change them together.
    row->setContentsMargins(5 + 3 + 6, 4, 5, 4); // the colour bar is painted in the first 3 points

    // The handlers hold a guarded pointer and the event's id instead of the event: a click after
    // the panel is gone does nothing, and the panel looks the event up by id at the time of the
    // click.
    QPointer<CalendarPanel> panel(&calendar);
    const QString id = event.id;
    auto *details = new DetailsButton(event, timeText, sourceText, this);
    details->setToolTip(ToolTip::plain(event.title + u'\n' + timeText + u'\n' + event.calendarName
                                       + QStringLiteral(" · ") + event.timeZoneIdentifier));
    details->setAccessibleName(QStringLiteral("Open ") + event.title + QStringLiteral(", ") + timeText
                               + QStringLiteral(", ") + event.calendarName);
    connect(details, &QAbstractButton::clicked, this, [panel, id] {
        if (panel)
            panel->openEvent(id);
    });
    m_open = details;
    row->addWidget(details, 1);

    // Without a meeting address there is no join button, and the details button takes the full
    // width.
    if (event.meetingURL) {
        m_join = new IconButton(QStringLiteral("video"), QStringLiteral("Join ") + event.title, 10, true, this);
        m_join->setFrameSize(QSize(19, 19));
        connect(m_join, &QAbstractButton::clicked, this, [panel, id] {
            if (panel)
                panel->joinMeeting(id);
        });
        row->addWidget(m_join, 0, Qt::AlignVCenter);
    }
}

QColor CalendarScheduleRow::color() const { return CalendarPresentation::calendarColor(m_event.colorHex); }

void CalendarScheduleRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(NotchStyle::white(0.045));
    painter.drawRoundedRect(QRectF(rect()), RowRadius, RowRadius);
    painter.setBrush(color());
    painter.drawRoundedRect(QRectF(5, 4, 3, height() - 8), 2, 2);
}

// --- Schedule

CalendarSchedule::CalendarSchedule(CalendarPanel &calendar, UrlOpener *opener, QWidget *parent)
    : QWidget(parent),
      m_calendar(calendar),
      m_opener(opener),
      m_column(LayoutRows::column(0, this))
{
}

QUrl CalendarSchedule::privacySettingsURL()
{
    // Names the Calendars list in the privacy section of the macOS system settings.
    return QUrl(QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Calendars"));
}

QList<CalendarScheduleRow *> CalendarSchedule::rows() const
{
    QList<CalendarScheduleRow *> shown;
    // A guarded pointer turns null when its row is destroyed, so rows that are already gone are
    // skipped.
    for (const QPointer<CalendarScheduleRow> &row : m_rows) {
        if (row)
            shown.append(row.data());
    }
    return shown;
}

void CalendarSchedule::render(const CalendarPresentation::Inputs &inputs)
{
    const Schedule state = CalendarPresentation::schedule(inputs);
    // The state's number starts the key, so two states never share one. For off, detailsHidden,
    // reviewSources and loading it is the whole key, since their content does not depend on
    // anything else in the inputs.
    QString key = QString::number(int(state));
    switch (state) {
    case Schedule::noAccess:
        // Being refused and being restricted are both noAccess; the access text tells them apart
        // wherever their wording differs.
        key += calendarAccessText(inputs.authorization);
        break;
    case Schedule::empty:
        // The two notices for an empty day differ by whether there are sources, so the key must as
        // well.
        key += inputs.hasSources ? u'1' : u'0';
        break;
    case Schedule::events:
        // Uses the same two description functions as showEvents, so a text that changes with the
        // locale or time zone rebuilds the list even though the events are the same. The order of
        // events counts too.
        for (const CalendarEvent &event : inputs.dayEvents)
            key += eventKey(event, CalendarPresentation::timeDescription(inputs, event),
                            CalendarPresentation::sourceDescription(event));
        break;
    default:
        break;
    }
    // An equal state keeps its widgets, so a scrolled list stays where it was.
    if (m_shown && key == m_key)
        return;
    m_shown = true;
    m_key = key;
    // Must be set before rebuild, which chooses what to show from m_state.
    m_state = state;
    rebuild(inputs);
}

void CalendarSchedule::rebuild(const CalendarPresentation::Inputs &inputs)
{
    // Everything that belongs to the former state goes first. The show functions set only what
    // they need: loading sets a title alone, and the list and the source review set no texts, so
    // without the clearing old values would remain beside the new content.
    LayoutRows::clear(m_column);
    m_rows.clear();
    m_allow.clear();
    m_settings.clear();
    m_title.clear();
    m_detail.clear();
    m_symbol.clear();
    switch (m_state) {
    case Schedule::off:
        showEmpty(QStringLiteral("Calendar is off"), QStringLiteral("calendar"),
                  QStringLiteral("Enable Calendar in Tessaryn Settings."));
        break;
    case Schedule::detailsHidden:
        showEmpty(QStringLiteral("Calendar details hidden"), QStringLiteral("lock.fill"),
                  QStringLiteral("Unlock to see event details."));
        break;
    case Schedule::reviewSources:
        showSourceReview();
        break;
    case Schedule::noAccess:
        showAccess(inputs.authorization);
        break;
    case Schedule::loading:
        showLoading();
        break;
    case Schedule::events:
        showEvents(inputs);
        break;
    case Schedule::empty:
        showEmpty(QStringLiteral("No events"), QStringLiteral("calendar"),
                  inputs.hasSources ? QStringLiteral("Nothing scheduled for this day.")
                                    : QStringLiteral("No calendars are available."));
        break;
    }
}

void CalendarSchedule::showEmpty(const QString &title, const QString &symbol, const QString &detail)
{
    m_title = title;
    m_detail = detail;
    m_symbol = symbol;
    QVBoxLayout *block = LayoutRows::column(5);
    QHBoxLayout *heading = LayoutRows::row(5);
    heading->addWidget(new SymbolLabel(symbol, Qt::white, 11, this));
    heading->addWidget(PlainLabel::make(title, Font::system(11, QFont::Medium), Qt::white, this), 1);
    block->addLayout(heading);
    auto *text = new WrappingLabel(detail, this);
    text->setFont(Font::system(10));
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, NotchStyle::white(0.5));
    text->setPalette(palette);
    block->addWidget(text);
    // Equal stretches above and below keep the block centred in whatever height the column has.
    m_column->addStretch(1);
    m_column->addLayout(block);
    m_column->addStretch(1);
}

void CalendarSchedule::showAccess(CalendarAccessState authorization)
{
    m_title = QStringLiteral("Calendar access is off");
    m_symbol = QStringLiteral("calendar.badge.exclamationmark");
    m_detail = CalendarPresentation::accessDetail(authorization);
    QVBoxLayout *block = LayoutRows::column(6);
    QHBoxLayout *heading = LayoutRows::row(5);
    heading->addWidget(new SymbolLabel(m_symbol, Qt::white, 11, this));
    heading->addWidget(PlainLabel::make(m_title, Font::system(11, QFont::Medium), Qt::white, this), 1);
    block->addLayout(heading);
    QLabel *text = PlainLabel::make(m_detail, Font::system(10), NotchStyle::white(0.55), this, true);
    // Caps the wrapping detail at two lines so that a long explanation cannot push the buttons out
    // of the panel.
    text->setMaximumHeight(text->fontMetrics().lineSpacing() * 2);
    block->addWidget(text);

    QHBoxLayout *buttons = LayoutRows::row(8);
    const QFont font = Font::system(10, QFont::DemiBold);
    m_allow = new CalendarTextButton(QStringLiteral("Allow access"), font, this);
    // The button stays visible but disabled where asking cannot help, so the layout is the same in
    // these states.
    m_allow->setEnabled(CalendarPresentation::canRequestAccess(authorization));
    QPointer<CalendarPanel> panel(&m_calendar);
    connect(m_allow, &QAbstractButton::clicked, this, [panel] {
        if (panel)
            panel->requestCalendarAccess();
    });
    buttons->addWidget(m_allow);
    // Before the first request the settings button is left out, and m_settings stays null.
    if (CalendarPresentation::offersSettings(authorization)) {
        m_settings = new CalendarTextButton(QStringLiteral("Settings"), font, this);
        // The opener is passed as a pointer and may be null; the click then has no effect.
        UrlOpener *opener = m_opener;
        // What the system makes of the request is not ours to report.
        connect(m_settings, &QAbstractButton::clicked, this, [opener] {
            if (opener)
                opener->open(privacySettingsURL());
        });
        buttons->addWidget(m_settings);
    }
    buttons->addStretch(1);
    block->addLayout(buttons);
    m_column->addStretch(1);
    m_column->addLayout(block);
    m_column->addStretch(1);
}

void CalendarSchedule::showLoading()
{
    m_title = QStringLiteral("Loading events…");
    QHBoxLayout *line = LayoutRows::row(7);
    line->addStretch(1);
    auto *spinner = new QProgressBar(this);
    spinner->setRange(0, 0); // indeterminate
    spinner->setTextVisible(false);
    spinner->setFixedSize(40, 4);
    line->addWidget(spinner, 0, Qt::AlignVCenter);
    line->addWidget(PlainLabel::make(m_title, Font::system(10), NotchStyle::white(0.55), this));
    line->addStretch(1);
    m_column->addStretch(1);
    m_column->addLayout(line);
    m_column->addStretch(1);
}

void CalendarSchedule::showSourceReview()
{
    // The review can be taller than the panel, so it scrolls vertically, and it follows the
    // panel's width because the content is resizable.
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The panel is dark whatever the desktop's appearance: the view's text, its button and the
    // scroll indicator take the colours of what opens from the panel.
    scroll->setPalette(PanelMenu::palette(scroll->palette()));
    auto *recovery = new CalendarSourceRecovery([&calendar = m_calendar] { calendar.resetCalendarSources(); }, scroll);
    // Panel sizes rather than the settings form's.
    for (QLabel *label : recovery->findChildren<QLabel *>())
        label->setFont(Font::system(9));
    // Comes after the loop over the labels, and separately, because the button is not a QLabel and
    // keeps its own font.
    recovery->resetButton()->setFont(Font::system(10, QFont::DemiBold));
    ClearScroll::setContent(scroll, recovery);
    m_column->addWidget(scroll, 1);
}

void CalendarSchedule::showEvents(const CalendarPresentation::Inputs &inputs)
{
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No indicator is drawn in either direction, but the list still scrolls with the wheel or by
    // touchpad.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *list = new QWidget(scroll);
    QVBoxLayout *column = LayoutRows::column(RowSpacing, list);
    // The events arrive sorted from Inputs::read, so rows are added as they come; sorting again
    // here could put the list at odds with the condensed title.
    for (const CalendarEvent &event : inputs.dayEvents) {
        auto *row = new CalendarScheduleRow(m_calendar, event, CalendarPresentation::timeDescription(inputs, event),
                                            CalendarPresentation::sourceDescription(event), list);
        column->addWidget(row);
        // Kept as a guarded pointer for rows(); the list widget is the parent and owns the row.
        m_rows.append(row);
    }
    // Takes up the spare height so that a few rows stay at the top instead of spreading over the
    // panel.
    column->addStretch(1);
    ClearScroll::setContent(scroll, list);
    m_column->addWidget(scroll, 1);
}
