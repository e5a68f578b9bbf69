/*
 * Draws a checkable button as a pill-shaped track with a round knob, working out all geometry from
 * the widget's rectangle on each paint. The checked state picks the fill and the knob's side,
 * while the base class keeps that state and handles clicks and keys.
 */
#include "Ui/Settings/Common/SettingsSwitch.h"

#include <QtGui/QPainter>

SettingsSwitch::SettingsSwitch(QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SettingsSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = track.height() / 2;

    // The Active group is named so that the track keeps the full tint in an inactive window.
    // Disabling is handled below by halving the alpha, which takes an off track from 0.18 to 0.09.
    QColor fill = palette().color(QPalette::Active, QPalette::Highlight);
    if (!isChecked()) {
        // The off track is a neutral grey strong enough to read on either window.
        fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.18f);
    }
    if (!isEnabled())
        fill.setAlphaF(fill.alphaF() * 0.5f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);

    const qreal inset = 2;
    const qreal knob = track.height() - 2 * inset;
    // At 36 by 20 the track spans 1 to 35 and is 18 high, so the knob is 14 wide and sits at x = 3
    // when off and 35 - 2 - 14 = 19 when on.
    const qreal x = isChecked() ? track.right() - inset - knob : track.left() + inset;
    QColor shadow(0, 0, 0, isEnabled() ? 50 : 25);
    painter.setBrush(shadow);
    painter.drawEllipse(QRectF(x, track.top() + inset + 0.6, knob, knob));
    painter.setBrush(isEnabled() ? QColor(Qt::white) : QColor(250, 250, 250, 200));
    painter.drawEllipse(QRectF(x, track.top() + inset, knob, knob));

    if (hasFocus()) {
        QColor ring = palette().color(QPalette::Highlight);
        ring.setAlphaF(0.5f);
        painter.setPen(QPen(ring, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius + 0.5, radius + 0.5);
    }
}
