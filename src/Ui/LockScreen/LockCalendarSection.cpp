/*
 * Shows the calendar content as a heading and a set of label lines, of which render() leaves
 * visible those that fit the current kind. Data comes in through setCalendar(), called by the
 * panel's signals or by the owner, and is stored so that a timer tick can render again with a new
 * instant and the same events. The timeline exists only while the section is visible: showing
 * starts it and hiding cancels it.
 */
#include "Ui/LockScreen/LockCalendarSection.h"

#include "Base/Clock.h"
#include "Store/CalendarPanel.h"
#include "Ui/Common/Font.h"
#include "Ui/Common/LockLabel.h"
#include "Ui/Common/NotchStyle.h"

#include <QtWidgets/QVBoxLayout>

using Kind = LockCalendarContent::Kind;

LockCalendarSection::LockCalendarSection(CalendarPanel &calendar, bool showPrivateContent, const Clock &clock,
                                         Scheduler &scheduler, QWidget *parent)
    : LockCalendarSection(showPrivateContent, clock, scheduler, parent)
{
    // Each notice reads authorization and events together, so a change of one is never shown with
    // an old copy of the other.
    auto follow = [this, calendar = &calendar] { setCalendar(calendar->calendarAccess(), calendar->events()); };
    connect(&calendar, &CalendarPanel::calendarAccessChanged, this, follow);
    connect(&calendar, &CalendarPanel::eventsChanged, this, follow);
    // The signals report later changes only, so the present state is fetched once here.
    follow();
}

LockCalendarSection::LockCalendarSection(bool showPrivateContent, const Clock &clock, Scheduler &scheduler,
                                         QWidget *parent)
    : QWidget(parent),
      m_clock(clock),
      m_scheduler(scheduler),
      m_showPrivateContent(showPrivateContent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    const QColor primary(Qt::white);
    const QColor secondary = NotchStyle::secondary();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(new LockLabel(QStringLiteral("Calendar"), QStringLiteral("calendar"),
                                    Font::system(10, QFont::DemiBold), secondary, this));
    m_message = new LockLabel(QString(), QString(), Font::system(11), primary, this);
    m_hidden = new LockLabel(QStringLiteral("Event details hidden"), QStringLiteral("lock.fill"), Font::system(11),
                             primary, this);
    m_count = new LockLabel(QString(), QString(), Font::system(10), secondary, this);
    m_title = new LockLabel(QString(), QString(), Font::system(12, QFont::Medium), primary, this);
    m_time = new LockLabel(QString(), QString(), Font::system(10), secondary, this);
    for (QWidget *line : {m_message, m_hidden, m_count, m_title, m_time})
        column->addWidget(line);
    column->addStretch(1);
    // Until setCalendar() is called the authorization is notRequested, which make() turns into the
    // access-off message.
    render();
}

LockCalendarSection::~LockCalendarSection() = default;

void LockCalendarSection::setCalendar(CalendarAccessState authorization, const QList<CalendarEvent> &events)
{
    m_authorization = authorization;
    m_events = events;
    render();
    restartTimeline();
}

void LockCalendarSection::render()
{
    // The clock is read afresh on each render. With ticks at 9:59:50 and 10:00:20, an event that
    // ends at 10:00:00 stays until the second tick.
    m_content = LockCalendarContent::make(m_authorization, m_events, m_showPrivateContent, m_clock.now());
    const Kind kind = m_content.kind;
    const bool message = kind == Kind::reviewSources || kind == Kind::accessOff || kind == Kind::noEvents;
    // The other texts need no such test, because make() leaves them empty for kinds that do not
    // use them.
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

void LockCalendarSection::restartTimeline()
{
    // Cancelling comes before the visibility test, so a hidden section is left without a timeline.
    m_timeline.cancel();
    if (!isVisible())
        return;
    m_timeline = m_scheduler.every(TimelineInterval, Scheduler::Duration(0), [this] { render(); });
}

void LockCalendarSection::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // No tick runs while hidden, so the old content may name an event that has ended since.
    render();
    restartTimeline();
}

void LockCalendarSection::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timeline.cancel();
}
