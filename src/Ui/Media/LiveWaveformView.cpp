/*
 * Paints the levels of a WaveformPanel as eight capsules growing from the middle line, and keeps
 * the accessible texts and tooltip in step. The view stores no levels: the panel's signals and
 * configure() lead to refresh(), which asks for a repaint, and paintEvent() reads the levels
 * through barHeight(). The panel is held by reference and must outlive the view.
 */
#include "Ui/Media/LiveWaveformView.h"

#include "Store/WaveformPanel.h"
#include "Ui/Common/ToolTip.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>

LiveWaveformView::LiveWaveformView(WaveformPanel &panel, bool isPlaying, const QColor &color, QWidget *parent)
    : QWidget(parent),
      m_panel(panel),
      m_isPlaying(isPlaying),
      m_color(color)
{
    // Mouse events reach it so its help text can show; clicks still pass on to the button around it.
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
    const auto changed = [this] { refresh(); };
    connect(&m_panel, &WaveformPanel::levelsChanged, this, changed);
    connect(&m_panel, &WaveformPanel::availableChanged, this, changed);
    connect(&m_panel, &WaveformPanel::statusChanged, this, changed);
    connect(&m_panel, &WaveformPanel::lastErrorChanged, this, changed);
    refresh();
}

void LiveWaveformView::configure(bool isPlaying, const QColor &color)
{
    if (isPlaying == m_isPlaying && color == m_color)
        return;
    m_isPlaying = isPlaying;
    m_color = color;
    refresh();
}

double LiveWaveformView::barHeight(int index) const
{
    const QList<double> &levels = m_panel.levels();
    // There may be fewer levels than bars; the rest get the smallest height.
    if (!m_panel.available() || index < 0 || index >= levels.size())
        return 2;
    const double v = levels.at(index);
    // NaN would pass through std::min and spoil the shape. Infinity also gives 2, while a finite 3
    // is capped to 18 and 0.25 gives 6.
    if (!std::isfinite(v) || v < 0)
        return 2;
    return 2 + 16 * std::min(v, 1.0);
}

double LiveWaveformView::barOpacity() const { return m_panel.available() ? 0.95 : 0.4; }

QString LiveWaveformView::label() const
{
    if (m_panel.available())
        return QStringLiteral("System audio levels");
    return m_isPlaying ? QStringLiteral("Playing") : QStringLiteral("Paused");
}

// The tooltip prefers the last error, while the accessible description keeps to the status.
void LiveWaveformView::refresh()
{
    setAccessibleName(label());
    setAccessibleDescription(m_panel.status());
    // An error may carry the platform's own text, which must not be read as markup.
    setToolTip(ToolTip::plain(m_panel.lastError().value_or(m_panel.status())));
    update();
}

void LiveWaveformView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_color;
    fill.setAlphaF(float(fill.alphaF() * barOpacity()));
    // Fixed, so the group stays centred however many levels arrive.
    constexpr int count = 8;
    const double total = count * BarWidth + (count - 1) * BarSpacing;
    double x = (width() - total) / 2;
    const double middle = height() / 2.0;
    for (int i = 0; i < count; ++i) {
        const double h = barHeight(i);
        QPainterPath capsule;
        capsule.addRoundedRect(QRectF(x, middle - h / 2, BarWidth, h), BarWidth / 2, BarWidth / 2);
        painter.fillPath(capsule, fill);
        x += BarWidth + BarSpacing;
    }
}
