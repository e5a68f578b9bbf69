/*
 * Builds a forecast once from a weather state and a moment. The static filters choose the hours
 * and days to show, the constructor stores them and lays out one section for each non-empty list,
 * and the helpers make the headings and hour cells from the stored palette and zone. Calendar days
 * and clock times are reckoned in the place's zone, not the machine's. The class has no setters,
 * so a later moment or a new state needs a new view.
 */
#include "Ui/Weather/WeatherForecastView.h"

#include "Models/TimeZones.h"
#include "Ui/Common/Font.h"
#include "Ui/Common/LockLabel.h"
#include "Ui/Common/SymbolLabel.h"
#include "Ui/Common/WrappingLabel.h"
#include "Ui/Weather/WeatherDayRow.h"
#include "Ui/Weather/WeatherSummary.h"

#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace {

// These limits are also written out in the titles "Next 24 hours" and "7-day forecast", so change
// them together.
constexpr qsizetype ShownHours = 24;
constexpr qsizetype ShownDays = 7;
constexpr int CellWidth = 44;

// An identifier that placeZone does not accept becomes UTC here, so the filters and headings
// always have a zone to work in.
QTimeZone zoneOf(const QString &timeZoneId) { return TimeZones::zone(WeatherSummary::placeZone(timeZoneId)); }

} // namespace

// Takes the first 24 matches in the order of the state's list, without sorting. The hour of 14:00
// stays until 14:59:59 and drops out at exactly 15:00, so the strip starts with the hour under
// way.
QList<WeatherHour> WeatherForecastView::shownHours(const WeatherState &state, const QDateTime &now)
{
    QList<WeatherHour> hours;
    for (const WeatherHour &hour : state.hourly) {
        if (hours.size() == ShownHours)
            break;
        if (hour.date.addSecs(3600) > now)
            hours.append(hour);
    }
    return hours;
}

// Today begins at the first moment of the current date in the place's zone, so a day already under
// way is kept. With a zone two hours ahead, 23:00 UTC on Monday is 01:00 on Tuesday there, and
// Monday's row is gone.
QList<WeatherDay> WeatherForecastView::shownDays(const WeatherState &state, const QDateTime &now)
{
    const QTimeZone zone = zoneOf(state.timeZoneIdentifier);
    const QDateTime startOfToday = now.toTimeZone(zone).date().startOfDay(zone);
    QList<WeatherDay> days;
    for (const WeatherDay &day : state.daily) {
        if (days.size() == ShownDays)
            break;
        if (day.date >= startOfToday)
            days.append(day);
    }
    return days;
}

// Both moments are converted before their dates are compared. Two hours ahead of UTC, 21:30 and
// 22:30 UTC on one evening are 23:30 and 00:30, so they count as different days.
bool WeatherForecastView::isToday(const QDateTime &date, const QDateTime &now, const QString &timeZoneId)
{
    const QTimeZone zone = zoneOf(timeZoneId);
    return date.toTimeZone(zone).date() == now.toTimeZone(zone).date();
}

// The moment matters because a zone's abbreviation can change with daylight saving time. The
// fallback is the identifier as it was passed in.
QString WeatherForecastView::zoneHeading(const QString &timeZoneId, const QDateTime &now)
{
    const QString abbreviation = zoneOf(timeZoneId).abbreviation(now);
    return abbreviation.isEmpty() ? timeZoneId : abbreviation;
}

WeatherForecastView::WeatherForecastView(const WeatherState &state, const QDateTime &now, const WeatherPalette &palette,
                                         QWidget *parent)
    : QWidget(parent),
      m_palette(palette),
      m_zone(state.timeZoneIdentifier),
      m_hours(shownHours(state, now)),
      m_days(shownDays(state, now))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // The heading names the zone as the clock stands, not as of the moment drawn.
    const QString zone = zoneHeading(m_zone, QDateTime::currentDateTimeUtc());

    if (!m_hours.isEmpty()) {
        column->addWidget(heading(QStringLiteral("Next 24 hours"), zone));
        auto *note = new WrappingLabel(QStringLiteral("Precipitation chances cover the hour ending at each time."),
                                       this);
        note->setFont(WeatherPalette::smallCaption());
        QPalette notePalette = note->palette();
        notePalette.setColor(QPalette::WindowText, m_palette.secondary);
        note->setPalette(notePalette);
        column->addWidget(note);

        // The strip and its cells start without a parent: the layout hands the cells to the strip,
        // and setWidget hands the strip to the scroll area.
        auto *strip = new QWidget;
        auto *cells = new QHBoxLayout(strip);
        cells->setContentsMargins(0, 3, 0, 3);
        cells->setSpacing(12);
        for (const WeatherHour &hour : std::as_const(m_hours))
            cells->addWidget(hourlyCell(hour), 0, Qt::AlignVCenter);
        auto *scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("hourlyStrip"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The strip keeps its own width and scrolls instead of being squeezed into the viewport. A
        // full one is 24 cells of 44 and 23 gaps of 12, or 1332 wide.
        scroll->setWidgetResizable(false);
        scroll->viewport()->setAutoFillBackground(false);
        // The strip lies on the card's material, not on a field of its own.
        scroll->setStyleSheet(
            QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
        strip->setAutoFillBackground(false);
        scroll->setWidget(strip);
        // With resizing off the strip must be given its size here, after the cells are in its
        // layout.
        strip->adjustSize();
        scroll->setFixedHeight(strip->sizeHint().height());
        column->addWidget(scroll);
    }

    if (!m_days.isEmpty()) {
        auto *divider = new QFrame(this);
        divider->setFrameShape(QFrame::HLine);
        divider->setObjectName(QStringLiteral("divider"));
        divider->setFixedHeight(1);
        // HexArgb keeps the alpha of the faint colour; the plain name would drop it and draw a
        // solid line.
        divider->setStyleSheet(
            QStringLiteral("background-color: %1; border: none;").arg(m_palette.quaternary.name(QColor::HexArgb)));
        column->addWidget(divider);
        column->addWidget(heading(QStringLiteral("7-day forecast"), zone));
        auto *rows = new QVBoxLayout;
        rows->setSpacing(10);
        // Each row gets the whole list of shown days, so their bars share one scale and days
        // beyond the list do not stretch it.
        for (const WeatherDay &day : std::as_const(m_days))
            rows->addWidget(new WeatherDayRow(day, m_days, isToday(day.date, now, m_zone), m_zone, m_palette, this));
        column->addLayout(rows);
    }
}

QWidget *WeatherForecastView::heading(const QString &title, const QString &zone)
{
    auto *box = new QWidget(this);
    auto *line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(new LockLabel(title, QString(), WeatherPalette::caption(QFont::DemiBold), m_palette.primary, box));
    line->addStretch(1);
    line->addWidget(new LockLabel(zone, QString(), WeatherPalette::smallCaption(), m_palette.secondary, box));
    return box;
}

// The cell is returned without a parent, so the caller must put it in a layout. The three texts
// are made once and serve both the labels and the accessible name.
QWidget *WeatherForecastView::hourlyCell(const WeatherHour &hour)
{
    auto *cell = new QWidget;
    cell->setFixedWidth(CellWidth);
    auto *lines = new QVBoxLayout(cell);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(6);
    const QString time = WeatherSummary::hourText(hour.date, m_zone);
    const QString temperature = WeatherSummary::degrees(hour.temperature);
    const QString chance = WeatherSummary::percentText(hour.precipitationProbability);
    // Each label is as wide as the cell, so texts of different lengths centre on the same line.
    const auto centred = [](LockLabel *label) {
        label->setHorizontalAlignment(Qt::AlignHCenter);
        label->setFixedWidth(CellWidth);
        return label;
    };
    lines->addWidget(
        centred(new LockLabel(time, QString(), WeatherPalette::smallCaption(), m_palette.secondary, cell)));
    auto *symbol = new SymbolLabel(hour.symbol, m_palette.primary, 17, cell);
    // One height for every symbol keeps the temperatures below them level across the strip.
    symbol->setFixedHeight(22);
    lines->addWidget(symbol, 0, Qt::AlignHCenter);
    lines->addWidget(centred(
        new LockLabel(temperature, QString(), WeatherPalette::caption(QFont::Medium, true), m_palette.primary, cell)));
    lines->addWidget(centred(new LockLabel(
        chance, QString(), Font::system(9, QFont::Normal, Font::Option::MonospacedDigits), m_palette.secondary, cell)));
    cell->setAccessibleName(QStringList{time, temperature, chance}.join(u", "));
    cell->setAccessibleDescription(hour.condition
                                   + QStringLiteral(". Precipitation chance is shown below the temperature."));
    return cell;
}
