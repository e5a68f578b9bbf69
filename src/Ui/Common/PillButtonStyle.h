#pragma once

#include <QtCore/QRectF>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtGui/QFont>

class QPainter;

// How the panel draws a pill button: the label in 11-point medium text, padded 12 by 7, on a
// capsule of faint white; pressing brightens the capsule and dims the label, and a disabled
// button is drawn whole at the panel's disabled opacity. The label is plain text.
class PillButtonStyle final
{
public:
    PillButtonStyle() = delete;

    static constexpr qreal horizontalPadding = 12;
    static constexpr qreal verticalPadding = 7;

    static QFont font();
    // Label opacity and capsule opacity for a pressed or released button.
    static qreal foregroundOpacity(bool pressed) { return pressed ? 0.6 : 0.9; }
    static qreal backgroundOpacity(bool pressed) { return pressed ? 0.15 : 0.085; }

    // Gap between a leading symbol and the label.
    static constexpr qreal symbolSpacing = 5;

    // The padded label's size, with room for a leading symbol when one is named.
    static QSize sizeFor(const QString &label, const QString &symbol = QString());
    // Draws the pill filling rect; a named symbol goes before the label in the label's colour.
    static void paint(QPainter &painter, const QRectF &rect, const QString &label, bool pressed, bool enabled,
                      const QString &symbol = QString());
};
