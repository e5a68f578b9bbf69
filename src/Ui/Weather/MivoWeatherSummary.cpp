/*
 * Builds a small weather block in the constructor, where the style picks one of three builders.
 * Each builder sets a symbol beside a column of texts and appends that row to the widget's
 * vertical layout. That layout has to be installed before a builder runs, since the builders and
 * addLocation() reach it through layout(). Dimensions are given as compact and full pairs, and
 * size() picks one by m_compact.
 */
#include "Ui/Weather/MivoWeatherSummary.h"

#include "Models/MivoDateFormat.h"
#include "Ui/Common/MivoNotchStyle.h"
#include "Ui/Common/MivoFont.h"
#include "Ui/Common/MivoLockLabel.h"
#include "Ui/Common/MivoSymbolLabel.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

MivoWeatherSummary::MivoWeatherSummary(const WeatherState &state, const WeatherWidgetData &data, bool compact,
                                       bool showsLocation, QWidget *parent)
    : QWidget(parent),
      m_state(state),
      m_data(data),
      m_compact(compact),
      m_showsLocation(showsLocation)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(size(5, 10)));
    switch (m_data.style) {
    case MivoWeatherStyle::conditions:
        buildConditions();
        break;
    case MivoWeatherStyle::sun:
        buildSun();
        break;
    case MivoWeatherStyle::precipitation:
        buildPrecipitation();
        break;
    }
}

// With the default rounding mode, 62.5 becomes 62% and 63.5 becomes 64%.
QString MivoWeatherSummary::percentText(std::optional<double> percent, const QLocale &locale)
{
    // The range is tested before rounding, so 100.4 gives the dash and not 100%. NaN needs the
    // isfinite() test, because both comparisons are false for it.
    if (!percent || !std::isfinite(*percent) || *percent < 0 || *percent > 100)
        return QStringLiteral("—");
    // Ties go to the even neighbour, as number formatting does.
    return locale.toString(qint64(std::nearbyint(*percent))) + u'%';
}

QString MivoWeatherSummary::timeText(const QDateTime &date, const QString &timeZoneId, const QLocale &locale)
{
    // The identifier is checked before formatting, so an unknown one falls back to UTC here. The
    // text itself does not show which zone was used.
    const QString zone = MivoDateFormat::isKnownTimeZone(timeZoneId) ? timeZoneId : QStringLiteral("UTC");
    return MivoDateFormat::format(date, u"jmm", zone, locale);
}

// Appends the place name below whatever the layout already holds, so it has to be called after the
// row is added. The sun and precipitation styles use it; buildConditions() puts the name inside
// its own text column instead.
void MivoWeatherSummary::addLocation()
{
    if (!m_showsLocation)
        return;
    layout()->addWidget(new MivoLockLabel(m_state.locationName, QString(),
                                          MivoFont::system(size(10, 14), QFont::Medium), QColor(Qt::white), this));
}

void MivoWeatherSummary::buildConditions()
{
    auto *row = new QHBoxLayout;
    row->setSpacing(int(size(8, 16)));
    row->addWidget(new MivoSymbolLabel(m_state.symbol, QColor(Qt::white), size(23, 38), this), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    // The name comes first in this column, above the condition; without it the condition moves up
    // and leaves no gap.
    if (m_showsLocation) {
        texts->addWidget(new MivoLockLabel(m_state.locationName, QString(),
                                           MivoFont::system(size(10, 14), QFont::Medium), QColor(Qt::white), this));
    }
    texts->addWidget(new MivoLockLabel(m_state.condition, QString(), MivoFont::system(size(10, 12)),
                                       MivoNotchStyle::secondary(), this));
    // Only the text column has a stretch factor, so it takes the spare width and pushes the
    // temperature to the far edge.
    row->addLayout(texts, 1);
    auto *temperature = new MivoLockLabel(
        m_state.temperatureText(), QString(),
        MivoFont::system(size(19, 34), QFont::Light, MivoFont::Option::Rounded | MivoFont::Option::MonospacedDigits),
        QColor(Qt::white), this);
    temperature->setMinimumScaleFactor(0.65);
    // Under the Minimum policy the size hint is the least width the layout aims to give, so a
    // narrow row squeezes the texts before the temperature.
    temperature->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    row->addWidget(temperature, 0, Qt::AlignVCenter);
    // The cast relies on the constructor having installed a QVBoxLayout. Another layout type there
    // would need a change here and in the other two builders.
    static_cast<QVBoxLayout *>(layout())->addLayout(row);
}

void MivoWeatherSummary::buildSun()
{
    // These two flags are tested before nextSunEvent, both for the symbol and for the texts. On a
    // day of continuous daylight or night, an event in the data is therefore not shown.
    const bool polarDay = m_data.sunCondition == WeatherSunCondition::continuousDaylight;
    const bool polarNight = m_data.sunCondition == WeatherSunCondition::continuousNight;
    // This symbol stays only when there is neither a continuous condition nor a next event, the
    // same case in which the text says that sun times are unavailable.
    QString symbol = QStringLiteral("sun.max");
    if (polarDay)
        symbol = QStringLiteral("sun.max.fill");
    else if (polarNight)
        symbol = QStringLiteral("moon.stars.fill");
    else if (m_data.nextSunEvent)
        symbol = m_data.nextSunEvent->kind == WeatherSunEvent::Kind::sunrise ? QStringLiteral("sunrise.fill")
                                                                             : QStringLiteral("sunset.fill");

    auto *row = new QHBoxLayout;
    row->setSpacing(int(size(10, 16)));
    row->addWidget(new MivoSymbolLabel(symbol,
                                       polarNight ? MivoNotchStyle::systemIndigo() : MivoNotchStyle::systemOrange(),
                                       size(25, 38), this),
                   0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    const QColor primary(Qt::white);
    if (polarDay || polarNight) {
        texts->addWidget(new MivoLockLabel(
            polarDay ? QStringLiteral("Daylight all day") : QStringLiteral("Sun down all day"), QString(),
            MivoFont::system(size(16, 28), QFont::Light, MivoFont::Option::Rounded), primary, this));
        texts->addWidget(new MivoLockLabel(QStringLiteral("No sunrise or sunset today"), QString(),
                                           MivoFont::system(size(9, 12)), MivoNotchStyle::secondary(), this));
    } else if (!m_data.nextSunEvent) {
        texts->addWidget(new MivoLockLabel(QStringLiteral("Sun times unavailable"), QString(),
                                           MivoFont::system(size(11, 14)), primary, this));
    } else {
        const bool sunrise = m_data.nextSunEvent->kind == WeatherSunEvent::Kind::sunrise;
        texts->addWidget(new MivoLockLabel(sunrise ? QStringLiteral("Sunrise") : QStringLiteral("Sunset"), QString(),
                                           MivoFont::system(size(10, 12)), MivoNotchStyle::secondary(), this));
        // The time is shown in the place's zone, not the computer's: a sunrise at 5:30 UTC reads
        // 7:30 for a place two hours ahead.
        texts->addWidget(
            new MivoLockLabel(timeText(m_data.nextSunEvent->date, m_state.timeZoneIdentifier), QString(),
                              MivoFont::system(size(22, 34), QFont::Light,
                                               MivoFont::Option::Rounded | MivoFont::Option::MonospacedDigits),
                              primary, this));
    }
    row->addLayout(texts, 1);
    static_cast<QVBoxLayout *>(layout())->addLayout(row);
    addLocation();
}

void MivoWeatherSummary::buildPrecipitation()
{
    auto *row = new QHBoxLayout;
    row->setSpacing(int(size(10, 16)));
    row->addWidget(
        new MivoSymbolLabel(QStringLiteral("umbrella.fill"), MivoNotchStyle::systemCyan(), size(25, 38), this), 0,
        Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new MivoLockLabel(
        percentText(m_data.precipitationProbability), QString(),
        MivoFont::system(size(24, 36), QFont::Light, MivoFont::Option::Rounded | MivoFont::Option::MonospacedDigits),
        QColor(Qt::white), this));
    // Stays for any period other than the two strings below, which must match exactly, case
    // included. The choice looks at the period alone and not at the percentage above it.
    QString period = QStringLiteral("Chance unavailable");
    if (m_data.precipitationPeriod == QLatin1String("hour"))
        period = QStringLiteral("Chance this hour");
    else if (m_data.precipitationPeriod == QLatin1String("day"))
        period = QStringLiteral("Today's highest chance");
    texts->addWidget(
        new MivoLockLabel(period, QString(), MivoFont::system(size(10, 12)), MivoNotchStyle::secondary(), this));
    row->addLayout(texts, 1);
    static_cast<QVBoxLayout *>(layout())->addLayout(row);
    addLocation();
}
