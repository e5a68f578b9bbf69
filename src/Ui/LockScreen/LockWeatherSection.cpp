/*
 * Shows the weather by rebuilding everything under a permanent header whenever the weather, the
 * style or the minute changes. Each of these paths ends in render(), which reads the stored state
 * and style and asks the clock for the current time. A style change may also run an animation that
 * drives m_fade, whose still this widget paints itself. The minute timer runs only between show
 * and hide, and only with weather available.
 */
#include "Ui/LockScreen/LockWeatherSection.h"

#include "Base/Clock.h"
#include "Store/WeatherReadings.h"
#include "Ui/Common/Font.h"
#include "Ui/Common/LayoutRows.h"
#include "Ui/Common/LockLabel.h"
#include "Ui/Common/Motion.h"
#include "Ui/Common/NotchStyle.h"
#include "Ui/Common/WrappingLabel.h"
#include "Ui/LockScreen/LockWeatherContent.h"
#include "Ui/Weather/WeatherSummary.h"

#include <QtGui/QPainter>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

LockWeatherSection::LockWeatherSection(WeatherReadings &weather, WeatherStyle style, std::optional<double> motion,
                                       const Clock &clock, Scheduler &scheduler, QWidget *parent)
    : LockWeatherSection(style, motion, clock, scheduler, parent)
{
    // Both signals lead to the same full update, so state and loading flag are always read
    // together. The call below shows the readings that exist already, since the signals report
    // only later changes.
    auto follow = [this, weather = &weather] { setWeather(weather->state(), weather->isLoading()); };
    connect(&weather, &WeatherReadings::stateChanged, this, follow);
    connect(&weather, &WeatherReadings::isLoadingChanged, this, follow);
    follow();
}

LockWeatherSection::LockWeatherSection(WeatherStyle style, std::optional<double> motion, const Clock &clock,
                                       Scheduler &scheduler, QWidget *parent)
    : QWidget(parent),
      m_clock(clock),
      m_scheduler(scheduler),
      m_style(style),
      m_motion(motion)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_body = new QWidget(this);
    m_body->setAttribute(Qt::WA_TranslucentBackground);
    outer->addWidget(m_body);
    outer->addStretch(1);

    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(4);
    m_header = new LockLabel(QString(), QString(), Font::system(10, QFont::DemiBold), NotchStyle::secondary(), m_body);
    m_bodyLayout->addWidget(m_header);
    render();
}

LockWeatherSection::~LockWeatherSection() = default;

QString LockWeatherSection::headerText() const { return m_header->text(); }

QString LockWeatherSection::headerSymbol() const { return m_header->symbol(); }

QString LockWeatherSection::statusText() const { return m_status ? m_status->text() : QString(); }

QVariantAnimation *LockWeatherSection::styleAnimation() const
{
    return m_animation && m_animation->state() == QAbstractAnimation::Running ? m_animation.data() : nullptr;
}

void LockWeatherSection::setWeather(const WeatherState &state, bool isLoading)
{
    m_state = state;
    m_isLoading = isLoading;
    // Rendering happens even while hidden; only the timer depends on visibility.
    render();
    restartTimeline();
}

// The flag takes effect at the next change of style; a fade already running is left to finish.
void LockWeatherSection::setSystemReduceMotion(bool reduce) { m_systemReduceMotion = reduce; }

void LockWeatherSection::setStyle(WeatherStyle style, std::optional<double> motion)
{
    // The new duration is kept even when the style is unchanged, so it applies to the next real
    // change.
    m_motion = motion;
    if (style == m_style)
        return;
    m_style = style;
    // The old animation must stop first, or its value changes would keep setting the opacity of
    // the new fade. Stopping it early does not emit finished, so the code below has to set the
    // fade state itself.
    if (m_animation) {
        m_animation->stop();
        m_animation.clear();
    }
    // The negated comparison also catches NaN, and isfinite() catches infinity, so only a usable
    // duration reaches the rounding to milliseconds. A fade cut short above is brought to full
    // opacity before the new content is drawn.
    if (!m_motion || m_systemReduceMotion || !(*m_motion > 0) || !std::isfinite(*m_motion)) {
        m_fade.apply(m_body, 1);
        render();
        return;
    }
    // The new content fades in along the panel's curve, drawn as a still by this section rather
    // than through a graphics effect, which would render it twice a frame and keep a pixmap
    // cache (and its flush timer) alive.
    m_fade.apply(m_body, 0);
    render();
    auto *animation = new QVariantAnimation(this);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    // Seconds become whole milliseconds: 0.25 gives 250.
    animation->setDuration(int(std::lround(*m_motion * 1000)));
    animation->setEasingCurve(Motion::timingFunction.easingCurve());
    connect(animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { m_fade.apply(m_body, value.toDouble()); });
    connect(animation, &QVariantAnimation::finished, this, [this] { m_fade.apply(m_body, 1); });
    // The animation deletes itself when it stops; the QPointer then turns null, so later checks do
    // not touch a dead object.
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void LockWeatherSection::clearBody()
{
    // Everything under the header goes; the header stays.
    LayoutRows::clear(m_bodyLayout, 1);
    // These pointed into the rows just removed. statusText() and summary() rely on null to report
    // that the item is absent.
    m_status = nullptr;
    m_summary = nullptr;
    m_attribution.clear();
}

void LockWeatherSection::render()
{
    fillBody();
    if (m_fade.isActive()) {
        // New content in the middle of a fade: the still is taken again once it has its place,
        // which layouts would only give it on a later turn of the event loop.
        layout()->activate();
        m_bodyLayout->activate();
        m_fade.refresh();
    }
}

void LockWeatherSection::fillBody()
{
    const LockWeatherContent::Header header = LockWeatherContent::header(m_style, m_state);
    m_header->setText(header.text);
    m_header->setSymbol(header.symbol);

    clearBody();
    if (!m_state.available) {
        m_status = new LockLabel(LockWeatherContent::statusLine(m_isLoading), QString(), Font::system(11),
                                 QColor(Qt::white), m_body);
        m_bodyLayout->addWidget(m_status);
        // A child added to a visible parent stays hidden until shown, and the layout would do that
        // only on a later turn of the event loop, too late for a still taken right after this.
        m_status->show();
        return;
    }

    // One reading of the clock serves both the summary and the freshness check, so they cannot
    // disagree about the moment.
    const QDateTime now = m_clock.now();
    m_summary = new WeatherSummary(m_state, WeatherWidgetData(m_state, m_style, now), true, false, m_body);
    m_bodyLayout->addWidget(m_summary);
    m_summary->show();

    // Freshness is judged at drawing time.
    m_attribution = LockWeatherContent::attributionLines(LockWeatherContent::isFresh(m_state.updatedAt, now));
    auto *block = new QVBoxLayout;
    block->setSpacing(2);
    for (const QString &line : std::as_const(m_attribution)) {
        auto *label = new WrappingLabel(line, m_body);
        label->setFont(Font::system(10));
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, NotchStyle::secondary());
        label->setPalette(palette);
        block->addWidget(label);
        label->show();
    }
    m_bodyLayout->addLayout(block);
}

void LockWeatherSection::restartTimeline()
{
    // Cancelling first keeps at most one timer and starts the minute anew from this update.
    m_timeline.cancel();
    if (!isVisible() || !m_state.available)
        return;
    m_timeline = m_scheduler.every(TimelineInterval, Scheduler::Duration(0), [this] { render(); });
}

void LockWeatherSection::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // No timer ran while hidden, so the content may be out of date and is redrawn before the timer
    // starts.
    render();
    restartTimeline();
}

void LockWeatherSection::paintEvent(QPaintEvent *)
{
    // Outside a fade the child widgets draw themselves and the section adds nothing.
    if (!m_fade.isActive())
        return;
    QPainter painter(this);
    m_fade.paint(painter, *this);
}

void LockWeatherSection::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timeline.cancel();
}
