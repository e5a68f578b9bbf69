/*
 * Draws one of three weather summaries, for conditions, sun times or precipitation, as a column of
 * labels, symbols and small graphics. The constructor stores the state, the prepared widget data
 * and a usable zone, then hands the column to the builder for the chosen style. The builders turn
 * values into text through the static functions, which show a dash for a missing number, so
 * incomplete data still gives a complete layout. The same text functions also serve the forecast
 * view.
 */
#include "Ui/Weather/WeatherSummary.h"

#include "Models/DateFormat.h"
#include "Models/TimeZones.h"
#include "Ui/Common/Font.h"
#include "Ui/Common/LayoutRows.h"
#include "Ui/Common/LockLabel.h"
#include "Ui/Common/SymbolLabel.h"
#include "Ui/Weather/DaylightArc.h"

#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Matches the precipitation strip, whose cells are labelled with the start of the hour they cover.
const QString PrecipitationHint = QStringLiteral("Precipitation chance for the hour beginning at the time shown");

// The chance as a bar: a faint capsule track and the share filled from its leading end.
class ChanceBar final : public QWidget
{
public:
    // The share is a fraction, so 30 percent arrives as 0.3. The clamp limits numbers to the bar
    // but lets NaN through, which is why the caller tests for a finite value first.
    ChanceBar(double share, const QColor &track, const QColor &fill, QWidget *parent)
        : QWidget(parent),
          m_share(std::clamp(share, 0.0, 1.0)),
          m_track(track),
          m_fill(fill)
    {
        setFixedHeight(4);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QRectF whole = rect();
        painter.setBrush(m_track);
        // A radius of half the height rounds the ends fully: 2 for a bar 4 high.
        painter.drawRoundedRect(whole, whole.height() / 2, whole.height() / 2);
        painter.setBrush(m_fill);
        // The fill is drawn over the track. At a share of 0.3 a bar 200 wide is filled for 60.
        painter.drawRoundedRect(QRectF(0, 0, whole.width() * m_share, whole.height()), whole.height() / 2,
                                whole.height() / 2);
    }

private:
    double m_share;
    QColor m_track;
    QColor m_fill;
};

} // namespace

WeatherSummary::WeatherSummary(const WeatherState &state, const WeatherWidgetData &data, bool compact,
                               bool showsLocation, QWidget *parent, const WeatherPalette &palette)
    : QWidget(parent),
      m_state(state),
      m_data(data),
      m_compact(compact),
      m_showsLocation(showsLocation),
      m_palette(palette),
      m_zone(placeZone(state.timeZoneIdentifier))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(int(sized(5, 10)));
    auto *content = LayoutRows::column(0);
    root->addLayout(content);
    // Each style sets its spacing before adding its pieces. There is no default case, so a new
    // style shows nothing until it is given one.
    switch (m_data.style) {
    case WeatherStyle::conditions:
        content->setSpacing(int(sized(5, 9)));
        buildConditions(content);
        break;
    case WeatherStyle::sun:
        content->setSpacing(int(sized(5, 10)));
        buildSun(content);
        break;
    case WeatherStyle::precipitation:
        content->setSpacing(int(sized(5, 10)));
        buildPrecipitation(content);
        break;
    }
}

// --- Texts

QString WeatherSummary::degrees(std::optional<double> celsius)
{
    // A missing or non-finite temperature gives a dash, so callers can pass an optional straight
    // through.
    if (!celsius || !std::isfinite(*celsius))
        return QStringLiteral("—");
    return WeatherState::wholeNumber(*celsius) + QStringLiteral("°");
}

QString WeatherSummary::percentText(std::optional<double> percent, const QLocale &locale)
{
    // Values outside 0 to 100 are not clamped: 101 gives a dash, just as a missing value or NaN
    // does. Within the range the default rounding mode takes 12.5 to 12 and 13.5 to 14.
    if (!percent || !std::isfinite(*percent) || *percent < 0 || *percent > 100)
        return QStringLiteral("—");
    // Ties go to the even neighbour, as number formatting does.
    return locale.toString(qint64(std::nearbyint(*percent))) + u'%';
}

// An identifier must pass both checks, otherwise the place is treated as being in UTC. Applying
// this to its own result changes nothing, so the functions below can be given either a raw
// identifier or m_zone.
QString WeatherSummary::placeZone(const QString &timeZoneId)
{
    return TimeZones::isListed(timeZoneId) && DateFormat::isKnownTimeZone(timeZoneId) ? timeZoneId
                                                                                      : QStringLiteral("UTC");
}

// In the pattern, j asks for the hour in the cycle the locale prefers, so the choice between a
// 12-hour and a 24-hour clock is not fixed here.
QString WeatherSummary::timeText(const QDateTime &date, const QString &timeZoneId, const QLocale &locale)
{
    return DateFormat::format(date, u"jmm", placeZone(timeZoneId), locale);
}

QString WeatherSummary::hourText(const QDateTime &date, const QString &timeZoneId, const QLocale &locale)
{
    return DateFormat::format(date, u"j", placeZone(timeZoneId), locale);
}

// Compares calendar days in the place's zone, not elapsed time: at 23:00 an event at 01:00 is
// "Tomorrow" though it is two hours off. Any day other than these two, past ones included, is
// written as a date.
QString WeatherSummary::eventDay(const QDateTime &date, const QDateTime &asOf, const QString &timeZoneId,
                                 const QLocale &locale)
{
    const QString zoneId = placeZone(timeZoneId);
    const QTimeZone zone = TimeZones::zone(zoneId);
    const QDate day = date.toTimeZone(zone).date();
    const QDateTime local = asOf.toTimeZone(zone);
    if (day == local.date())
        return QStringLiteral("Today");
    // Adding a calendar day keeps the local clock time. Adding 24 hours at 23:30 before a day of
    // 23 hours would land at 00:30 two dates later and miss tomorrow. If the result is not valid,
    // the date is written out.
    const QDateTime next = local.addDays(1);
    if (next.isValid() && day == next.date())
        return QStringLiteral("Tomorrow");
    return DateFormat::format(date, u"EEEMMMd", zoneId, locale);
}

// The abbreviation is the one in force at the given date, so an event after a clock change carries
// the new one.
QString WeatherSummary::zoneLabel(const QDateTime &date, const QString &timeZoneId)
{
    const QString abbreviation = TimeZones::zone(placeZone(timeZoneId)).abbreviation(date);
    return abbreviation.isEmpty() ? QStringLiteral("Location time") : abbreviation;
}

// --- Pieces

void WeatherSummary::addLocation(QBoxLayout *column)
{
    // For the styles that show the place as their last line. The conditions style puts it in its
    // header instead and does not call this.
    if (!m_showsLocation)
        return;
    column->addWidget(new LockLabel(m_state.locationName, QString(), Font::system(sized(10, 14), QFont::Medium),
                                    m_palette.primary, this));
}

// Serves both strips: with precipitation set, a cell shows its time and chance, otherwise its
// time, symbol and temperature. The cells belong to this widget, and the caller must add the
// returned layout to its own.
QLayout *WeatherSummary::hourStrip(const QList<WeatherHour> &rows, bool precipitation)
{
    auto *strip = LayoutRows::row(int(sized(12, 24)));
    const QFont font = Font::system(sized(9, 12), QFont::Normal, Font::Option::MonospacedDigits);
    for (const WeatherHour &hour : rows) {
        auto *cell = new QWidget(this);
        auto *lines = LayoutRows::column(3);
        cell->setLayout(lines);
        // The chance of a row covers the hour before its time; the cell names where it starts.
        const QDateTime shown = precipitation ? hour.date.addSecs(-3600) : hour.date;
        // The texts are gathered as they are shown, and each label takes the one just added, so
        // the accessible name reads the same as the cell. A precipitation row timed 15:00 is
        // labelled as 14:00.
        QStringList spoken{hourText(shown, m_zone)};
        lines->addWidget(new LockLabel(spoken.first(), QString(), font, m_palette.secondary, cell), 0,
                         Qt::AlignHCenter);
        if (precipitation) {
            spoken.append(percentText(hour.precipitationProbability));
            lines->addWidget(new LockLabel(spoken.last(), QString(), font, m_palette.cyan, cell), 0, Qt::AlignHCenter);
            cell->setAccessibleDescription(PrecipitationHint);
        } else {
            lines->addWidget(new SymbolLabel(hour.symbol, m_palette.primary, sized(12, 16), cell), 0, Qt::AlignHCenter);
            spoken.append(degrees(hour.temperature));
            lines->addWidget(new LockLabel(spoken.last(), QString(), font, m_palette.primary, cell), 0,
                             Qt::AlignHCenter);
            // The symbol has no text in the accessible name, so the condition is given in words
            // here.
            cell->setAccessibleDescription(hour.condition);
        }
        cell->setAccessibleName(spoken.join(u", "));
        strip->addWidget(cell);
    }
    // The stretch takes up the spare width, which keeps a short strip packed at its leading end.
    strip->addStretch(1);
    return strip;
}

// A missing time shows a dash and the box stays, so the sunrise and sunset pair keeps its shape.
QWidget *WeatherSummary::sunTime(const QString &label, const std::optional<QDateTime> &date)
{
    auto *box = new QWidget(this);
    auto *lines = LayoutRows::column(2);
    box->setLayout(lines);
    const QString time = date ? timeText(*date, m_zone) : QStringLiteral("—");
    lines->addWidget(new LockLabel(label, QString(), Font::system(sized(9, 11)), m_palette.secondary, box));
    lines->addWidget(new LockLabel(time, QString(),
                                   Font::system(sized(9, 11), QFont::Normal, Font::Option::MonospacedDigits),
                                   m_palette.primary, box));
    box->setAccessibleName(label + QStringLiteral(", ") + time);
    return box;
}

// --- Styles

void WeatherSummary::buildConditions(QBoxLayout *content)
{
    auto *header = LayoutRows::row(int(sized(8, 16)));
    header->addWidget(new SymbolLabel(m_state.symbol, m_palette.primary, sized(23, 38), this), 0, Qt::AlignVCenter);
    auto *texts = LayoutRows::column(3);
    // The place goes above the condition, within the header; calling addLocation as well would
    // show it twice.
    if (m_showsLocation) {
        texts->addWidget(new LockLabel(m_state.locationName, QString(), Font::system(sized(10, 14), QFont::Medium),
                                       m_palette.primary, this));
    }
    texts->addWidget(
        new LockLabel(m_state.condition, QString(), Font::system(sized(10, 12)), m_palette.secondary, this));
    // The stretch gives the texts the spare width and so moves the temperature to the trailing
    // edge.
    header->addLayout(texts, 1);
    header->addSpacing(4);
    auto *temperature = new LockLabel(
        m_state.temperatureText(), QString(),
        Font::system(sized(19, 34), QFont::Light, Font::Option::Rounded | Font::Option::MonospacedDigits),
        m_palette.primary, this);
    temperature->setMinimumScaleFactor(0.65);
    // The Minimum policy keeps the layout from making the temperature narrower than its size hint.
    temperature->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    header->addWidget(temperature, 0, Qt::AlignVCenter);
    content->addLayout(header);

    // High and low are formatted separately, so one can be missing without hiding the other, as in
    // "H 21° · L —".
    if (m_data.today) {
        content->addWidget(new LockLabel(QStringLiteral("H ") + degrees(m_data.today->maximum) + QStringLiteral(" · L ")
                                             + degrees(m_data.today->minimum),
                                         QString(), Font::system(sized(10, 12)), m_palette.secondary, this));
    }
    // This style adds its hours in the compact form only, and leaves the strip out when there are
    // none.
    if (m_compact && !m_data.hours.isEmpty())
        content->addLayout(hourStrip(m_data.hours, false));
}

// A day without sunrise or sunset is tested first and takes precedence over a known next event.
// Failing that, the header shows the next event, or a notice when there is none. The arc depends
// on its own value and not on this choice.
void WeatherSummary::buildSun(QBoxLayout *content)
{
    const bool polarDay = m_data.sunCondition == WeatherSunCondition::continuousDaylight;
    const bool polarNight = m_data.sunCondition == WeatherSunCondition::continuousNight;
    // This plain symbol remains when the day is neither polar case and no next event is known.
    QString symbol = QStringLiteral("sun.max");
    if (polarDay)
        symbol = QStringLiteral("sun.max.fill");
    else if (polarNight)
        symbol = QStringLiteral("moon.stars.fill");
    else if (m_data.nextSunEvent)
        symbol = m_data.nextSunEvent->kind == WeatherSunEvent::Kind::sunrise ? QStringLiteral("sunrise.fill")
                                                                             : QStringLiteral("sunset.fill");

    auto *header = LayoutRows::row(int(sized(10, 16)));
    header->addWidget(new SymbolLabel(symbol, polarNight ? m_palette.indigo : m_palette.orange, sized(25, 38), this), 0,
                      Qt::AlignVCenter);
    auto *texts = LayoutRows::column(2);
    if (polarDay || polarNight) {
        texts->setSpacing(3);
        texts->addWidget(
            new LockLabel(polarDay ? QStringLiteral("Daylight all day") : QStringLiteral("Sun down all day"), QString(),
                          Font::system(sized(16, 28), QFont::Light, Font::Option::Rounded), m_palette.primary, this));
        texts->addWidget(new LockLabel(QStringLiteral("No sunrise or sunset today"), QString(),
                                       Font::system(sized(9, 12)), m_palette.secondary, this));
    } else if (!m_data.nextSunEvent) {
        texts->addWidget(new LockLabel(QStringLiteral("Sun times unavailable"), QString(), Font::system(sized(11, 14)),
                                       m_palette.primary, this));
    } else {
        // The branch above has dealt with a missing event, so it can be dereferenced here.
        const WeatherSunEvent &event = *m_data.nextSunEvent;
        const QString name = event.kind == WeatherSunEvent::Kind::sunrise ? QStringLiteral("Sunrise")
                                                                          : QStringLiteral("Sunset");
        const QFont timeFont = Font::system(sized(22, 34), QFont::Light,
                                            Font::Option::Rounded | Font::Option::MonospacedDigits);
        auto *nameLabel = new LockLabel(name, QString(), Font::system(sized(10, 12)), m_palette.secondary, this);
        auto *timeLabel = new LockLabel(timeText(event.date, m_zone), QString(), timeFont, m_palette.primary, this);
        // The compact form sets name and time side by side, aligned at the bottom because their
        // fonts differ in size; otherwise they are stacked.
        if (m_compact) {
            auto *line = LayoutRows::row(5);
            line->addWidget(nameLabel, 0, Qt::AlignBottom);
            line->addWidget(timeLabel, 0, Qt::AlignBottom);
            line->addStretch(1);
            texts->addLayout(line);
        } else {
            texts->addWidget(nameLabel);
            texts->addWidget(timeLabel);
        }
        // The day is judged against the moment of the data, not the current clock, while the zone
        // is named as of the event itself.
        texts->addWidget(new LockLabel(eventDay(event.date, m_data.asOf, m_zone) + QStringLiteral(" · ")
                                           + zoneLabel(event.date, m_zone),
                                       QString(), Font::system(sized(9, 11)), m_palette.secondary, this));
    }
    header->addLayout(texts, 1);
    content->addLayout(header);

    if (m_data.daylightProgress) {
        // When it is not known whether it is daylight, the arc is drawn and described as outside
        // daylight hours.
        const bool daylight = m_data.isDaylight.value_or(false);
        auto *inset = new QWidget(this);
        auto *insetLayout = new QVBoxLayout(inset);
        insetLayout->setContentsMargins(7, 6, 7, 0);
        auto *arc = new DaylightArc(*m_data.daylightProgress, daylight, m_palette.orange, inset);
        arc->setFixedHeight(int(sized(20, 38)));
        insetLayout->addWidget(arc);
        inset->setAccessibleName(QStringLiteral("Daylight progress"));
        // The progress is a fraction, so 0.42 is read out as "42% of today's daylight elapsed".
        // The arc carries no text, so this is its spoken form.
        inset->setAccessibleDescription(daylight
                                            ? QLocale().toString(std::nearbyint(*m_data.daylightProgress * 100), 'f', 0)
                                                + QStringLiteral("% of today's daylight elapsed")
                                            : QStringLiteral("Outside today's daylight hours"));
        content->addWidget(inset);
    }

    // In the polar cases today has no pair of times to show, so the next event takes their place,
    // or nothing if it is unknown. Its weekday is included because it may be days away.
    if (polarDay || polarNight) {
        if (m_data.nextSunEvent) {
            const WeatherSunEvent &event = *m_data.nextSunEvent;
            const QString kind = event.kind == WeatherSunEvent::Kind::sunrise ? QStringLiteral("sunrise")
                                                                              : QStringLiteral("sunset");
            content->addWidget(new LockLabel(QStringLiteral("Next ") + kind + QStringLiteral(": ")
                                                 + DateFormat::format(event.date, u"EEEjmm", m_zone),
                                             QString(), Font::system(sized(9, 12)), m_palette.secondary, this));
        }
    } else {
        auto *times = LayoutRows::row(int(sized(8, 12)));
        // Without data for today both times are passed as missing and appear as dashes.
        times->addWidget(sunTime(QStringLiteral("Sunrise"), m_data.today ? m_data.today->sunrise : std::nullopt));
        times->addStretch(1);
        // The stretch pushes the two times to opposite edges; the fixed spacing keeps them apart
        // when there is no spare width.
        times->addSpacing(8);
        times->addWidget(sunTime(QStringLiteral("Sunset"), m_data.today ? m_data.today->sunset : std::nullopt));
        content->addLayout(times);
    }
    addLocation(content);
}

// Shows the chance as a number and a bar, with a caption for the period it covers, then the day's
// high and the hours where they apply.
void WeatherSummary::buildPrecipitation(QBoxLayout *content)
{
    auto *header = LayoutRows::row(int(sized(10, 16)));
    header->addWidget(new SymbolLabel(QStringLiteral("umbrella.fill"), m_palette.cyan, sized(25, 38), this), 0,
                      Qt::AlignVCenter);
    auto *texts = LayoutRows::column(2);
    texts->addWidget(
        new LockLabel(percentText(m_data.precipitationProbability), QString(),
                      Font::system(sized(24, 36), QFont::Light, Font::Option::Rounded | Font::Option::MonospacedDigits),
                      m_palette.primary, this));
    // The caption follows the period's name alone; a name other than "hour" or "day" leaves it as
    // unavailable.
    QString period = QStringLiteral("Chance unavailable");
    if (m_data.precipitationPeriod == QLatin1String("hour"))
        period = QStringLiteral("Chance this hour");
    else if (m_data.precipitationPeriod == QLatin1String("day"))
        period = QStringLiteral("Today's highest chance");
    texts->addWidget(new LockLabel(period, QString(), Font::system(sized(10, 12)), m_palette.secondary, this));
    header->addLayout(texts, 1);
    content->addLayout(header);

    // The bar needs a finite number, since percentText can show a dash but a bar has no such form.
    // The percentage becomes a share here: 30 gives 0.3.
    if (m_data.precipitationProbability && std::isfinite(*m_data.precipitationProbability))
        content->addWidget(
            new ChanceBar(*m_data.precipitationProbability / 100, m_palette.quaternary, m_palette.cyan, this));
    // Added only beside an hourly chance, because for "day" the large number is already described
    // as today's highest.
    if (m_data.precipitationPeriod == QLatin1String("hour") && m_data.today && m_data.today->precipitationProbability)
        content->addWidget(
            new LockLabel(QStringLiteral("Today's high: ") + percentText(m_data.today->precipitationProbability),
                          QString(), Font::system(sized(10, 12)), m_palette.secondary, this));
    // Passing true moves each label back an hour. Unlike the strip of the conditions style, this
    // one does not depend on the compact form.
    if (!m_data.precipitationHours.isEmpty())
        content->addLayout(hourStrip(m_data.precipitationHours, true));
    addLocation(content);
}
