/*
 * Rebuilds a column of labels whenever the controller signals a change in events, access or
 * redaction: the date first, then either one message or the coming events. MivoLockCalendarContent
 * decides which applies, and render() turns its kind into labels. m_lines is filled alongside the
 * widgets, so lines() follows their order. The clock is read only inside render(), so the date and
 * the choice of events date from the last render.
 */
#include "Ui/Calendar/MivoCalendarView.h"

#include "Base/Clock.h"
#include "Models/MivoDateFormat.h"
#include "Services/Activities/ActivityController.h"
#include "Ui/Common/MivoFont.h"
#include "Ui/Common/MivoLayoutRows.h"
#include "Ui/Common/MivoNotchStyle.h"
#include "Ui/LockScreen/MivoLockCalendarContent.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace {

// Plain text format keeps markup in an event title from being interpreted. The Ignored width lets
// a long text be clipped instead of widening the view.
QLabel *label(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *shown = new QLabel(parent);
    shown->setTextFormat(Qt::PlainText);
    shown->setFont(font);
    QPalette palette = shown->palette();
    palette.setColor(QPalette::WindowText, color);
    shown->setPalette(palette);
    shown->setText(text);
    shown->setMinimumWidth(0);
    shown->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return shown;
}

} // namespace

MivoCalendarView::MivoCalendarView(ActivityController &activities, const Clock &clock, bool condensed, QWidget *parent)
    : QWidget(parent),
      m_activities(activities),
      m_clock(clock),
      m_condensed(condensed)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(5);
    const auto again = [this] { render(); };
    connect(&activities, &ActivityController::eventsChanged, this, again);
    connect(&activities, &ActivityController::calendarAuthorizationChanged, this, again);
    connect(&activities, &ActivityController::calendarDetailsHiddenChanged, this, again);
    // The signals report only later changes, so the first content has to be built here.
    render();
}

void MivoCalendarView::render()
{
    MivoLayoutRows::clear(m_column);
    m_lines.clear();
    const QDateTime now = m_clock.now();
    const QString today = MivoDateFormat::format(now, u"EEEEMMMMd", QString());
    m_column->addWidget(label(today, MivoFont::system(12, QFont::DemiBold), Qt::white, this));
    m_lines.append(today);

    const MivoLockCalendarContent content = MivoLockCalendarContent::make(
        m_activities.calendarAuthorization(), m_activities.events(), !m_activities.calendarDetailsHidden(), now);
    const QFont small = MivoFont::system(10, QFont::Medium);
    switch (content.kind) {
    case MivoLockCalendarContent::Kind::reviewSources:
    case MivoLockCalendarContent::Kind::accessOff:
    case MivoLockCalendarContent::Kind::noEvents:
        m_column->addWidget(
            label(content.message, MivoFont::system(11, QFont::Normal), MivoNotchStyle::secondary(), this));
        m_lines.append(content.message);
        break;
    case MivoLockCalendarContent::Kind::detailsHidden:
        m_column->addWidget(
            label(content.countText, MivoFont::system(11, QFont::Normal), MivoNotchStyle::secondary(), this));
        m_lines.append(content.countText);
        break;
    case MivoLockCalendarContent::Kind::event: {
        const QList<MivoEvent> upcoming = MivoLockCalendarContent::upcomingEvents(m_activities.events(), now);
        // With six coming events, the full view lists the first four and the condensed one the
        // first three.
        for (qsizetype i = 0; i < upcoming.size() && i < maximumEvents(); ++i) {
            const MivoEvent &event = upcoming.at(i);
            auto *row = new QWidget(this);
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(7);
            auto *mark = new QWidget(row);
            mark->setFixedSize(3, 14);
            // A plain child widget paints no background by itself; with this on it is filled with
            // the Window colour set below.
            mark->setAutoFillBackground(true);
            QPalette palette = mark->palette();
            palette.setColor(QPalette::Window, MivoNotchStyle::calendarColor(event.colorHex));
            mark->setPalette(palette);
            line->addWidget(mark);
            const QString title = MivoLockCalendarContent::titleLine(event);
            const QString time = MivoLockCalendarContent::timeLine(event);
            line->addWidget(label(title, MivoFont::system(11, QFont::Medium), Qt::white, row), 1);
            QLabel *when = label(time, small, MivoNotchStyle::secondary(), row);
            // Replaces the Ignored width from label(), so the time asks for its full width and the
            // title gives way.
            when->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
            line->addWidget(when);
            m_column->addWidget(row);
            m_lines.append(title + QStringLiteral(" ") + time);
        }
        break;
    }
    }
    // Takes the spare height, which keeps the lines at the top.
    m_column->addStretch(1);
}
