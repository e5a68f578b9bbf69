/*
 * Shows upcoming events on the lock screen as a column of text lines, of which only those that
 * suit the current content are visible. Data enters through setCalendar(), called from outside or
 * by the panel's two signals, and is stored. render() then turns the stored data and the clock's
 * time into content for the labels. The same render() runs when the widget is shown and from a
 * repeating task that exists only while it is visible.
 */
#include "Ui/LockScreen/MivoLockCalendarSection.h"

#include "Base/Clock.h"
#include "Store/CalendarPanel.h"
#include "Ui/Common/MivoFont.h"
#include "Ui/Common/MivoLockLabel.h"
#include "Ui/Common/MivoNotchStyle.h"

#include <QtWidgets/QVBoxLayout>

using Kind = MivoLockCalendarContent::Kind;

// The delegated constructor has already built the labels when this body runs, which follow() needs
// because it ends in render().
MivoLockCalendarSection::MivoLockCalendarSection(CalendarPanel &calendar, bool showPrivateContent, const Clock &clock,
                                                 Scheduler &scheduler, QWidget *parent)
    : MivoLockCalendarSection(showPrivateContent, clock, scheduler, parent)
{
    // Either signal re-reads both values, so access and events are stored as a pair. The direct
    // call below fills the section before any signal arrives.
    auto follow = [this, calendar = &calendar] { setCalendar(calendar->calendarAccess(), calendar->events()); };
    connect(&calendar, &CalendarPanel::calendarAccessChanged, this, follow);
    connect(&calendar, &CalendarPanel::eventsChanged, this, follow);
    follow();
}

MivoLockCalendarSection::MivoLockCalendarSection(bool showPrivateContent, const Clock &clock, Scheduler &scheduler,
                                                 QWidget *parent)
    : QWidget(parent),
      m_clock(clock),
      m_scheduler(scheduler),
      m_showPrivateContent(showPrivateContent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    const QColor primary(Qt::white);
    const QColor secondary = MivoNotchStyle::secondary();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(new MivoLockLabel(QStringLiteral("Calendar"), QStringLiteral("calendar"),
                                        MivoFont::system(10, QFont::DemiBold), secondary, this));
    m_message = new MivoLockLabel(QString(), QString(), MivoFont::system(11), primary, this);
    m_hidden = new MivoLockLabel(QStringLiteral("Event details hidden"), QStringLiteral("lock.fill"),
                                 MivoFont::system(11), primary, this);
    m_count = new MivoLockLabel(QString(), QString(), MivoFont::system(10), secondary, this);
    m_title = new MivoLockLabel(QString(), QString(), MivoFont::system(12, QFont::Medium), primary, this);
    m_time = new MivoLockLabel(QString(), QString(), MivoFont::system(10), secondary, this);
    // All five lines stay in the layout for good. A box layout gives hidden widgets no room, so
    // the visible ones close up under the heading.
    for (QWidget *line : {m_message, m_hidden, m_count, m_title, m_time})
        column->addWidget(line);
    column->addStretch(1);
    render();
}

MivoLockCalendarSection::~MivoLockCalendarSection() = default;

void MivoLockCalendarSection::setCalendar(CalendarAccessState authorization, const QList<MivoEvent> &events)
{
    m_authorization = authorization;
    m_events = events;
    render();
    restartTimeline();
}

// Works only from stored fields and the current time, so it can be repeated at will. Message kinds
// show one line, detailsHidden shows the lock line with the count, and event shows title with
// time.
void MivoLockCalendarSection::render()
{
    m_content = MivoLockCalendarContent::make(m_authorization, m_events, m_showPrivateContent, m_clock.now());
    const Kind kind = m_content.kind;
    const bool message = kind == Kind::reviewSources || kind == Kind::accessOff || kind == Kind::noEvents;
    m_message->setText(message ? m_content.message : QString());
    m_count->setText(m_content.countText);
    m_title->setText(m_content.title);
    m_time->setText(m_content.timeText);
    m_message->setVisible(message);
    m_hidden->setVisible(kind == Kind::detailsHidden);
    m_count->setVisible(kind == Kind::detailsHidden);
    m_title->setVisible(kind == Kind::event);
    m_time->setVisible(kind == Kind::event);
}

// Cancelling first leaves at most one task, and none for a hidden section. Data set 10 seconds
// after a tick moves the next tick to 30 seconds after that data, not 20.
void MivoLockCalendarSection::restartTimeline()
{
    m_timeline.cancel();
    if (!isVisible())
        return;
    m_timeline = m_scheduler.every(TimelineInterval, Scheduler::Duration(0), [this] { render(); });
}

void MivoLockCalendarSection::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // No ticks ran while hidden, so the content has to be brought up to the present time first.
    render();
    restartTimeline();
}

void MivoLockCalendarSection::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timeline.cancel();
}
