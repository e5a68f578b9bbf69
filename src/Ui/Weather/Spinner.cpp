/*
 * Draws a ring of spokes with rising opacity and turns it by advancing m_step on a timer. The
 * timer runs from the show event to the hide event, so a hidden spinner uses no ticks and later
 * resumes at the same step.
 */
#include "Ui/Weather/Spinner.h"

#include <QtGui/QPainter>

namespace {

constexpr int Spokes = 12;

} // namespace

Spinner::Spinner(int extent, const QColor &color, QWidget *parent) : QWidget(parent), m_color(color)
{
    setFixedSize(extent, extent);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("In progress"));
    m_timer.setInterval(1000 / Spokes);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % Spokes;
        update();
    });
}

void Spinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_timer.start();
}

void Spinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    QPen pen(m_color, qMax<qreal>(1.2, side / 9), Qt::SolidLine, Qt::RoundCap);
    for (int i = 0; i < Spokes; ++i) {
        QColor spoke = m_color;
        // Adding Spokes keeps the remainder from going negative. At step 0 spoke 11 is opaque and
        // spoke 0 has alpha 0.2; at step 1 spoke 0 is opaque, so the bright end moves clockwise.
        spoke.setAlphaF(float(0.2 + 0.8 * ((i + Spokes - m_step) % Spokes) / (Spokes - 1.0)));
        pen.setColor(spoke);
        painter.setPen(pen);
        painter.drawLine(QPointF(0, -side * 0.25), QPointF(0, -side * 0.45));
        painter.rotate(360.0 / Spokes);
    }
}
