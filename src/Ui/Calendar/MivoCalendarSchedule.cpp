/*
 * Turns the calendar panel's inputs into widgets. render() picks one state, builds a text key from
 * what that state shows, and calls rebuild() only when the key differs from the last one.
 * rebuild() empties the column, drops the pointers into the old content and hands over to one of
 * the show functions, which fills the column and the texts the accessors report. Clicks change
 * nothing here directly: they go to the panel or the opener, and the content changes only through
 * render().
 */
#include "Ui/Calendar/MivoCalendarSchedule.h"

#include "Platform/UrlOpener.h"
#include "Store/CalendarPanel.h"
#include "Ui/Calendar/MivoCalendarTextButton.h"
#include "Ui/Common/MivoClearScroll.h"
#include "Ui/Common/MivoFont.h"
#include "Ui/Common/MivoIconButton.h"
#include "Ui/Common/MivoLayoutRows.h"
#include "Ui/Common/MivoLockLabel.h"
#include "Ui/Common/MivoNotchStyle.h"
#include "Ui/Common/MivoPanelMenu.h"
#include "Ui/Common/MivoPlainLabel.h"
#include "Ui/Common/MivoSymbolLabel.h"
#include "Ui/Common/MivoToolTip.h"
#include "Ui/Common/MivoWrappingLabel.h"
#include "Ui/Settings/Common/MivoCalendarSourceRecovery.h"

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

using Schedule = MivoCalendarPresentation::Schedule;

namespace {

constexpr int RowSpacing = 5;
constexpr qreal RowRadius = 6;

// The row's texts, as one button that opens the event: the whole rectangle takes the click.
class DetailsButton final : public QAbstractButton
{
public:
    DetailsButton(const MivoEvent &event, const QString &timeText, const QString &sourceText, QWidget *parent)
        : QAbstractButton(parent)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        // Tab reaches the button but a click does not focus it, so using the mouse leaves the
        // keyboard focus where it was.
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        QVBoxLayout *lines = MivoLayoutRows::column(2, this);
        for (const auto &[text, font, color] :
             {std::tuple{event.title, MivoFont::system(10, QFont::DemiBold), MivoNotchStyle::white(1)},
              std::tuple{timeText, MivoFont::system(9), MivoNotchStyle::white(0.7)},
              std::tuple{sourceText, MivoFont::system(8), MivoNotchStyle::white(0.45)}}) {
            // One line each, cut with an ellipsis: a long title keeps the row's height.
            auto *line = new MivoLockLabel(text, QString(), font, color, this);
            // An Ignored width lets a line shrink below the length of its text. Otherwise a long
            // title would set the row's minimum width and squeeze out the join button.
            line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            // Mouse events pass through the labels to the button beneath, so clicks and hovering
            // for the tooltip land on it.
            line->setAttribute(Qt::WA_TransparentForMouseEvents);
            lines->addWidget(line);
        }
    }

protected:
    // Deliberately empty: the row paints the background and the labels paint the texts.
    // QAbstractButton leaves paintEvent() pure virtual, so an override has to exist.
    void paintEvent(QPaintEvent *) override { }
};

// Joins the values a row is built from, so that a change in one of them alters render()'s key. The
// separator is a control character, which keeps "ab" followed by "c" distinct from "a" followed by
// "bc". An event without a meeting link leaves the last field empty.
QString eventKey(const MivoEvent &event, const QString &time, const QString &source)
{
    return QStringList{event.id, event.title,    time,
                       source,   event.colorHex, event.meetingURL ? event.meetingURL->toString() : QString()}
        .join(u'\x1f');
}

} // namespace

// --- Row

MivoCalendarScheduleRow::MivoCalendarScheduleRow(CalendarPanel &calendar, const MivoEvent &event,
                                                 const QString &timeText, const QString &sourceText, QWidget *parent)
    : QWidget(parent),
      m_event(event),
      m_timeText(timeText),
      m_sourceText(sourceText)
{
    setFixedHeight(Height);
    QHBoxLayout *row = MivoLayoutRows::row(6);
    setLayout(row);
    // The left margin comes to 14: paintEvent() draws the bar at x 5 to 8, and a gap of 6 follows
    // before the texts.
    row->setContentsMargins(5 + 3 + 6, 4, 5, 4); // the colour bar is painted in the first 3 points

    // The click handlers hold a guarded pointer to the panel and their own copy of the id, so a
    // click after the panel is gone does nothing.
    QPointer<CalendarPanel> panel(&calendar);
    const QString id = event.id;
    auto *details = new DetailsButton(event, timeText, sourceText, this);
    // Carries the title in full, which the row itself may show cut.
    details->setToolTip(MivoToolTip::plain(event.title + u'\n' + timeText + u'\n' + event.calendarName
                                           + QStringLiteral(" · ") + event.timeZoneIdentifier));
    // The button has no text of its own, only child labels, so assistive tools get the event from
    // this name.
    details->setAccessibleName(QStringLiteral("Open ") + event.title + QStringLiteral(", ") + timeText
                               + QStringLiteral(", ") + event.calendarName);
    connect(details, &QAbstractButton::clicked, this, [panel, id] {
        if (panel)
            panel->openEvent(id);
    });
    m_open = details;
    row->addWidget(details, 1);

    if (event.meetingURL) {
        m_join = new MivoIconButton(QStringLiteral("video"), QStringLiteral("Join ") + event.title, 10, true, this);
        m_join->setFrameSize(QSize(19, 19));
        connect(m_join, &QAbstractButton::clicked, this, [panel, id] {
            if (panel)
                panel->joinMeeting(id);
        });
        row->addWidget(m_join, 0, Qt::AlignVCenter);
    }
}

QColor MivoCalendarScheduleRow::color() const { return MivoCalendarPresentation::calendarColor(m_event.colorHex); }

// Paints the card and the colour bar; the child widgets then draw on top of them.
void MivoCalendarScheduleRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(MivoNotchStyle::white(0.045));
    painter.drawRoundedRect(QRectF(rect()), RowRadius, RowRadius);
    painter.setBrush(color());
    // At the fixed height of 45 the bar is 37 high, from y 4 to 41, in line with the layout's top
    // and bottom margins of 4.
    painter.drawRoundedRect(QRectF(5, 4, 3, height() - 8), 2, 2);
}

// --- Schedule

MivoCalendarSchedule::MivoCalendarSchedule(CalendarPanel &calendar, UrlOpener *opener, QWidget *parent)
    : QWidget(parent),
      m_calendar(calendar),
      m_opener(opener),
      m_column(MivoLayoutRows::column(0, this))
{
}

QUrl MivoCalendarSchedule::privacySettingsURL()
{
    return QUrl(QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Calendars"));
}

// Leaves out rows whose widget has been destroyed: the guarded pointers in m_rows turn null then,
// so callers get only live rows.
QList<MivoCalendarScheduleRow *> MivoCalendarSchedule::rows() const
{
    QList<MivoCalendarScheduleRow *> shown;
    for (const QPointer<MivoCalendarScheduleRow> &row : m_rows) {
        if (row)
            shown.append(row.data());
    }
    return shown;
}

void MivoCalendarSchedule::render(const MivoCalendarPresentation::Inputs &inputs)
{
    const Schedule state = MivoCalendarPresentation::schedule(inputs);
    // The state's number comes first, followed by whatever can vary within that state.
    QString key = QString::number(int(state));
    switch (state) {
    case Schedule::noAccess:
        // The message and the buttons both depend on the authorization, so going from one kind of
        // missing access to another must count as new content.
        key += calendarAccessText(inputs.authorization);
        break;
    case Schedule::empty:
        // An empty day has two possible messages, which rebuild() chooses by hasSources; the digit
        // tells them apart.
        key += inputs.hasSources ? u'1' : u'0';
        break;
    case Schedule::events:
        // Events enter the key in list order, so the same events in a different order also cause a
        // rebuild.
        for (const MivoEvent &event : inputs.dayEvents)
            key += eventKey(event, MivoCalendarPresentation::timeDescription(inputs, event),
                            MivoCalendarPresentation::sourceDescription(event));
        break;
    // The remaining states show fixed content, so the number alone identifies them.
    default:
        break;
    }
    // An equal state keeps its widgets, so a scrolled list stays where it was.
    if (m_shown && key == m_key)
        return;
    // Stored before the call because rebuild() reads m_state to choose what to show.
    m_shown = true;
    m_key = key;
    m_state = state;
    rebuild(inputs);
}

void MivoCalendarSchedule::rebuild(const MivoCalendarPresentation::Inputs &inputs)
{
    MivoLayoutRows::clear(m_column);
    m_rows.clear();
    // Cleared by hand so that the accessors return null at once, whenever the old widgets are
    // actually destroyed.
    m_allow.clear();
    m_settings.clear();
    // The show functions set only the texts they use. showLoading(), for example, sets just the
    // title, so without this reset the detail and symbol of the previous state would still be
    // reported.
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

// Shared by the states that consist of a heading and an explanation: off, hidden details and an
// empty day.
void MivoCalendarSchedule::showEmpty(const QString &title, const QString &symbol, const QString &detail)
{
    m_title = title;
    m_detail = detail;
    m_symbol = symbol;
    QVBoxLayout *block = MivoLayoutRows::column(5);
    QHBoxLayout *heading = MivoLayoutRows::row(5);
    heading->addWidget(new MivoSymbolLabel(symbol, Qt::white, 11, this));
    heading->addWidget(MivoPlainLabel::make(title, MivoFont::system(11, QFont::Medium), Qt::white, this), 1);
    block->addLayout(heading);
    auto *text = new MivoWrappingLabel(detail, this);
    text->setFont(MivoFont::system(10));
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, MivoNotchStyle::white(0.5));
    text->setPalette(palette);
    block->addWidget(text);
    // Equal stretches above and below keep the block vertically centred.
    m_column->addStretch(1);
    m_column->addLayout(block);
    m_column->addStretch(1);
}

// Builds the heading, the detail and the buttons. "Allow access" is present in every case but
// disabled when access cannot be requested; "Settings" is created only when the presentation
// offers it, so m_settings otherwise stays null.
void MivoCalendarSchedule::showAccess(CalendarAccessState authorization)
{
    m_title = QStringLiteral("Calendar access is off");
    m_symbol = QStringLiteral("calendar.badge.exclamationmark");
    m_detail = MivoCalendarPresentation::accessDetail(authorization);
    QVBoxLayout *block = MivoLayoutRows::column(6);
    QHBoxLayout *heading = MivoLayoutRows::row(5);
    heading->addWidget(new MivoSymbolLabel(m_symbol, Qt::white, 11, this));
    heading->addWidget(MivoPlainLabel::make(m_title, MivoFont::system(11, QFont::Medium), Qt::white, this), 1);
    block->addLayout(heading);
    QLabel *text = MivoPlainLabel::make(m_detail, MivoFont::system(10), MivoNotchStyle::white(0.55), this, true);
    // Limits the detail to two lines: with a line spacing of 14, for example, to 28 pixels. Longer
    // text is cut off instead of pushing the buttons down.
    text->setMaximumHeight(text->fontMetrics().lineSpacing() * 2);
    block->addWidget(text);

    QHBoxLayout *buttons = MivoLayoutRows::row(8);
    const QFont font = MivoFont::system(10, QFont::DemiBold);
    m_allow = new MivoCalendarTextButton(QStringLiteral("Allow access"), font, this);
    m_allow->setEnabled(MivoCalendarPresentation::canRequestAccess(authorization));
    QPointer<CalendarPanel> panel(&m_calendar);
    connect(m_allow, &QAbstractButton::clicked, this, [panel] {
        if (panel)
            panel->requestCalendarAccess();
    });
    buttons->addWidget(m_allow);
    if (MivoCalendarPresentation::offersSettings(authorization)) {
        m_settings = new MivoCalendarTextButton(QStringLiteral("Settings"), font, this);
        // The opener is a plain pointer, unlike the guarded panel. The check in the handler covers
        // an opener that was never given, so one that was given must live as long as this button
        // can be clicked.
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

void MivoCalendarSchedule::showLoading()
{
    m_title = QStringLiteral("Loading events…");
    QHBoxLayout *line = MivoLayoutRows::row(7);
    line->addStretch(1);
    auto *spinner = new QProgressBar(this);
    spinner->setRange(0, 0); // indeterminate
    spinner->setTextVisible(false);
    spinner->setFixedSize(40, 4);
    line->addWidget(spinner, 0, Qt::AlignVCenter);
    line->addWidget(MivoPlainLabel::make(m_title, MivoFont::system(10), MivoNotchStyle::white(0.55), this));
    line->addStretch(1);
    m_column->addStretch(1);
    m_column->addLayout(line);
    m_column->addStretch(1);
}

// Sets no title, detail or symbol, so those accessors return empty strings in this state; the
// recovery view brings its own texts.
void MivoCalendarSchedule::showSourceReview()
{
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The panel is dark whatever the desktop's appearance: the view's text, its button and the
    // scroll indicator take the colours of what opens from the panel.
    scroll->setPalette(MivoPanelMenu::palette(scroll->palette()));
    // The callback binds to the panel itself and not to this widget, so it relies only on the
    // panel outliving the view.
    auto *recovery = new MivoCalendarSourceRecovery([&calendar = m_calendar] { calendar.resetCalendarSources(); },
                                                    scroll);
    // Panel sizes rather than the settings form's.
    for (QLabel *label : recovery->findChildren<QLabel *>())
        label->setFont(MivoFont::system(9));
    // Set separately because the loop above reaches only QLabel children.
    recovery->resetButton()->setFont(MivoFont::system(10, QFont::DemiBold));
    MivoClearScroll::setContent(scroll, recovery);
    // The scroll area takes the full height, unlike the centred blocks of the other states.
    m_column->addWidget(scroll, 1);
}

// Creates one row per event in the order of dayEvents, which is also the order rows() returns.
void MivoCalendarSchedule::showEvents(const MivoCalendarPresentation::Inputs &inputs)
{
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Hides the bar but not the scrolling: the wheel still moves a list taller than the view.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *list = new QWidget(scroll);
    QVBoxLayout *column = MivoLayoutRows::column(RowSpacing, list);
    for (const MivoEvent &event : inputs.dayEvents) {
        // The same two descriptions go into render()'s key, so a changed time or source text leads
        // to new rows.
        auto *row = new MivoCalendarScheduleRow(m_calendar, event,
                                                MivoCalendarPresentation::timeDescription(inputs, event),
                                                MivoCalendarPresentation::sourceDescription(event), list);
        column->addWidget(row);
        m_rows.append(row);
    }
    // Three rows take 3 × 45 + 2 × 5 = 145 pixels. In a taller view the stretch absorbs the rest
    // and keeps them at the top.
    column->addStretch(1);
    MivoClearScroll::setContent(scroll, list);
    m_column->addWidget(scroll, 1);
}
