/*
 * Lays out one forecast day as a row of fixed-width columns around a stretching range bar. The
 * constructor turns the day into texts and takes the bar's scale from the whole list through
 * lower() and upper(). The bar then calls span() at each paint to place its mark for the current
 * width. Bars of different rows compare only if the rows are given the same list.
 */
#include "Ui/Weather/WeatherDayRow.h"

#include "Models/DateFormat.h"
#include "Ui/Common/LockLabel.h"
#include "Ui/Common/SymbolLabel.h"
#include "Ui/Weather/WeatherSummary.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>

#include <algorithm>

namespace {

// The least width of a mark, so a day whose low equals its high still shows up on the bar.
constexpr double MinimumMark = 3;

// Draws a day's range as a mark on a rounded track, or the track alone when the low or high is
// missing. It copies the values it needs and keeps no reference to the day.
class RangeBar final : public QWidget
{
public:
    RangeBar(const WeatherDay &day, double lower, double upper, const WeatherPalette &palette, QWidget *parent)
        : QWidget(parent),
          m_minimum(day.minimum),
          m_maximum(day.maximum),
          m_lower(lower),
          m_upper(upper),
          m_palette(palette)
    {
        setFixedHeight(5);
        setMinimumWidth(24);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QRectF bar = rect();
        const qreal radius = bar.height() / 2;
        painter.setBrush(m_palette.quaternary);
        painter.drawRoundedRect(bar, radius, radius);
        const auto part = WeatherDayRow::span(m_minimum, m_maximum, m_lower, m_upper, bar.width());
        if (!part)
            return;
        const QRectF mark(part->offset, 0, part->width, bar.height());
        // The gradient spans the mark and not the track, so each mark runs from full cyan to full
        // orange whatever its temperatures.
        QLinearGradient gradient(mark.topLeft(), mark.topRight());
        gradient.setColorAt(0, m_palette.cyan);
        gradient.setColorAt(1, m_palette.orange);
        painter.setBrush(gradient);
        painter.drawRoundedRect(mark, radius, radius);
    }

private:
    std::optional<double> m_minimum;
    std::optional<double> m_maximum;
    double m_lower;
    double m_upper;
    WeatherPalette m_palette;
};

// Returns the label so that the call can sit inside addWidget(). Each row has its own layout, and
// equal fixed widths are what line the columns up between rows.
LockLabel *fixed(LockLabel *label, int width)
{
    label->setFixedWidth(width);
    return label;
}

} // namespace

// Days without a low are skipped. If none has one the result is 0, which with the 1 from upper()
// still gives a usable scale.
double WeatherDayRow::lower(const QList<WeatherDay> &days)
{
    std::optional<double> lowest;
    for (const WeatherDay &day : days)
        if (day.minimum && (!lowest || *day.minimum < *lowest))
            lowest = day.minimum;
    return lowest.value_or(0);
}

double WeatherDayRow::upper(const QList<WeatherDay> &days)
{
    std::optional<double> highest;
    for (const WeatherDay &day : days)
        if (day.maximum && (!highest || *day.maximum > *highest))
            highest = day.maximum;
    return highest.value_or(1);
}

// Maps a day's range to an offset and width on the bar. On a scale of 10 to 30 and a bar of 100, a
// day from 15 to 25 starts at 0.25 and covers 0.5, giving offset 25 and width 50.
std::optional<WeatherDayRow::Span> WeatherDayRow::span(std::optional<double> minimum, std::optional<double> maximum,
                                                       double lower, double upper, double width)
{
    if (!minimum || !maximum)
        return std::nullopt;
    // At least one degree, so a list with equal temperatures throughout does not divide by zero.
    const double range = std::max(upper - lower, 1.0);
    const double start = std::clamp((*minimum - lower) / range, 0.0, 1.0);
    // The upper limit keeps the mark from running past the end of the bar. A high below the low
    // gives 0.
    const double fraction = std::clamp((*maximum - *minimum) / range, 0.0, 1.0 - start);
    const double markWidth = std::min(std::max(fraction * width, MinimumMark), width);
    // Leaves room for the smallest mark: on a bar of 100, a day starting at the very top moves
    // from 100 back to 97. A bar narrower than that mark gets offset 0.
    const double offset = std::min(start * width, std::max(width - MinimumMark, 0.0));
    return Span{offset, markWidth};
}

// The caller decides which day is today; the date is not compared with the clock here.
QString WeatherDayRow::dayLabel(const WeatherDay &day, bool today, const QString &timeZoneId)
{
    if (today)
        return QStringLiteral("Today");
    return DateFormat::format(day.date, u"EEE", WeatherSummary::placeZone(timeZoneId));
}

WeatherDayRow::WeatherDayRow(const WeatherDay &day, const QList<WeatherDay> &days, bool today,
                             const QString &timeZoneId, const WeatherPalette &palette, QWidget *parent)
    : QWidget(parent)
{
    const QFont font = WeatherPalette::caption(QFont::Medium, true);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    const QString label = dayLabel(day, today, timeZoneId);
    const QString chance = WeatherSummary::percentText(day.precipitationProbability);
    const QString low = WeatherSummary::degrees(day.minimum);
    const QString high = WeatherSummary::degrees(day.maximum);
    row->addWidget(fixed(new LockLabel(label, QString(), font, palette.primary, this), 42));
    auto *symbol = new SymbolLabel(day.symbol, palette.primary, 15, this);
    symbol->setFixedWidth(22);
    row->addWidget(symbol, 0, Qt::AlignCenter);
    auto *chanceLabel = fixed(
        new LockLabel(chance, QString(), WeatherPalette::smallCaption(true), palette.secondary, this), 32);
    chanceLabel->setHorizontalAlignment(Qt::AlignRight);
    row->addWidget(chanceLabel);
    auto *lowLabel = fixed(new LockLabel(low, QString(), font, palette.secondary, this), 34);
    lowLabel->setHorizontalAlignment(Qt::AlignRight);
    row->addWidget(lowLabel);
    // The only item with a stretch factor, so the bar takes the width the fixed columns leave.
    row->addWidget(new RangeBar(day, lower(days), upper(days), palette, this), 1, Qt::AlignVCenter);
    auto *highLabel = fixed(new LockLabel(high, QString(), font, palette.primary, this), 34);
    highLabel->setHorizontalAlignment(Qt::AlignRight);
    row->addWidget(highLabel);

    // Reuses the strings given to the labels, in their order on screen, so the spoken text agrees
    // with the visible one.
    setAccessibleName(QStringList{label, chance, low, high}.join(u", "));
    setAccessibleDescription(day.condition + QStringLiteral(". Low and high temperature, with precipitation chance."));
}
