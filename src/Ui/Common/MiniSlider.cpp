/*
 * Styles a horizontal QSlider through a style sheet and replaces its left-button handling so that
 * the knob goes to the pointer. The mouse handlers turn the pointer position into a value with
 * valueAt(), and isSliderDown() is the state that ties press, move and release into one drag.
 * Mouse events that do not belong to such a drag are passed on to QSlider.
 */
#include "Ui/Common/MiniSlider.h"

#include <QtGui/QMouseEvent>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionSlider>

#include <cmath>

namespace {

QString sheet(const std::optional<QColor> &tint)
{
    // Without a tint the fill is white at 0.8 opacity, which goes into the sheet as alpha 204.
    const QColor fill = tint.value_or(QColor::fromRgbF(1, 1, 1, 0.8f));
    return QStringLiteral(
               "QSlider::groove:horizontal { height: 3px; border-radius: 1px; background: rgba(255,255,255,46); }"
               "QSlider::sub-page:horizontal { height: 3px; border-radius: 1px; background: rgba(%1,%2,%3,%4); }")
               .arg(fill.red())
               .arg(fill.green())
               .arg(fill.blue())
               .arg(fill.alpha())
        + QStringLiteral("QSlider::handle:horizontal { width: 9px; height: 9px; margin: -3px 0; border-radius: 4px;"
                         " background: white; }"
                         "QSlider::sub-page:horizontal:disabled { background: rgba(255,255,255,90); }"
                         "QSlider::handle:horizontal:disabled { background: rgba(255,255,255,110); }");
}

} // namespace

MiniSlider::MiniSlider(QWidget *parent) : QSlider(Qt::Horizontal, parent) { setStyleSheet(sheet(m_tint)); }

void MiniSlider::setTint(const std::optional<QColor> &tint)
{
    // Setting a style sheet makes Qt style the widget again, so an unchanged tint stops here.
    if (tint == m_tint)
        return;
    m_tint = tint;
    setStyleSheet(sheet(m_tint));
}

int MiniSlider::valueAt(double x) const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    // The knob's centre follows the pointer, so the usable span is the groove less one knob.
    const int span = groove.width() - handle.width();
    // With a groove 109 wide at 0 and a knob 9 wide, the span is 100 and x = 54.5 gives position
    // 50. Positions beyond either end come back as the minimum or maximum.
    const int position = int(std::lround(x - groove.x() - handle.width() / 2.0));
    return QStyle::sliderValueFromPosition(minimum(), maximum(), position, span, option.upsideDown);
}

void MiniSlider::mousePressEvent(QMouseEvent *event)
{
    // Another button held at the same time, or a range of a single value, starts no drag here.
    if (event->button() != Qt::LeftButton || event->buttons() != Qt::LeftButton || minimum() == maximum()) {
        QSlider::mousePressEvent(event);
        return;
    }
    event->accept();
    // The session begins before the first value, as a drag of the knob would.
    setSliderDown(true);
    setSliderPosition(valueAt(event->position().x()));
}

void MiniSlider::mouseMoveEvent(QMouseEvent *event)
{
    if (!isSliderDown()) {
        QSlider::mouseMoveEvent(event);
        return;
    }
    event->accept();
    setSliderPosition(valueAt(event->position().x()));
}

void MiniSlider::mouseReleaseEvent(QMouseEvent *event)
{
    if (!isSliderDown() || event->button() != Qt::LeftButton) {
        QSlider::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    // Set while the slider is still down, so the final value belongs to the drag and comes before
    // sliderReleased.
    setSliderPosition(valueAt(event->position().x()));
    setSliderDown(false);
}
