#pragma once

#include "Base/Scheduler.h"
#include "Models/WeatherState.h"
#include "Models/WeatherWidgetData.h"
#include "Ui/Common/FadeStill.h"

#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtCore/QVariantAnimation>
#include <QtWidgets/QWidget>

#include <optional>

class Clock;
class LockLabel;
class WeatherSummary;
class QVBoxLayout;
class WeatherReadings;

// The weather half of the lock-screen widget's middle row: the weather summary of one style for
// the current moment and the provider's attribution, whose first line tells fresh from saved
// values; without weather, one status line. While weather is available and the section is on
// screen it redraws every minute, so the next hours and sun events follow the clock.
class LockWeatherSection final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LockWeatherSection)

public:
    // Follows the readings' state and loading flag. `motion` is how many seconds a change of
    // style animates (none: it does not). `clock` and `scheduler` must outlive the section.
    LockWeatherSection(WeatherReadings &weather, WeatherStyle style, std::optional<double> motion, const Clock &clock,
                       Scheduler &scheduler, QWidget *parent = nullptr);
    // Shows what setWeather() gives it.
    LockWeatherSection(WeatherStyle style, std::optional<double> motion, const Clock &clock, Scheduler &scheduler,
                       QWidget *parent = nullptr);
    ~LockWeatherSection() override;

    void setWeather(const WeatherState &state, bool isLoading);
    // A different style redraws the content, animated with motion unless the system reduces motion.
    void setStyle(WeatherStyle style, std::optional<double> motion);
    // The system's Reduce Motion setting.
    void setSystemReduceMotion(bool reduce);

    WeatherStyle style() const { return m_style; }
    std::optional<double> motion() const { return m_motion; }
    bool systemReduceMotion() const { return m_systemReduceMotion; }

    // What is shown now: the header, the status line (empty with weather), the attribution
    // lines (empty without weather) and the summary (null without weather).
    QString headerText() const;
    QString headerSymbol() const;
    QString statusText() const;
    QStringList attributionLines() const { return m_attribution; }
    WeatherSummary *summary() const { return m_summary; }

    bool isTimelineRunning() const { return m_timeline.isActive(); }
    // The running style animation, or null.
    QVariantAnimation *styleAnimation() const;

    static constexpr Scheduler::Duration TimelineInterval{60'000};

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Shows the current weather, also while the body fades in.
    void render();
    void fillBody();
    void restartTimeline();
    void clearBody();

    const Clock &m_clock;
    Scheduler &m_scheduler;
    WeatherStyle m_style;
    std::optional<double> m_motion;
    bool m_systemReduceMotion = false;
    WeatherState m_state;
    bool m_isLoading = false;
    ScheduledTask m_timeline;

    LockLabel *m_header = nullptr;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
    LockLabel *m_status = nullptr;
    WeatherSummary *m_summary = nullptr;
    QStringList m_attribution;
    // The body while a change of style fades it in.
    FadeStill m_fade;
    QPointer<QVariantAnimation> m_animation;
};
