#pragma once

#include "Ui/Notch/CompactRowContent.h"

#include <QtCore/QList>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtGui/QFont>

// The sizes of a compact row's items. Measuring the texts is most of a change's cost, so each
// text's width in its font is measured once while the row shows it, and a change that keeps
// every item's size is told apart from one that moves them.
class CompactRowMeasure final
{
public:
    static constexpr double LineSymbolSpacing = 4;
    static constexpr double BatteryGlyph = 13;

    // The width of a text in a font, measured once while the row shows it.
    qreal advance(const QString &text, const QFont &font) const;
    // The natural width of an item and its height.
    QSizeF itemSize(const CompactRowItem &item) const;
    // An item that gives up width (with "…") before the others when the part is short.
    static bool isFlexible(const CompactRowItem &item);

    // A symbol drawn at a text size fills a little more than the letters' height.
    static double symbolBox(double pointSize);
    // `textAdvance` is the line's text width, measured already.
    static double lineWidth(const CompactRowLine &line, double textAdvance);
    static double lineHeight(const CompactRowLine &line);

    // `after` keeps every place of `before` (the row shows `before`).
    bool keepsPlaces(const CompactRowContent &before, const CompactRowContent &after) const;
    // The widths of the texts `before` shows and `after` does not are not asked for again.
    void forgetReplaced(const CompactRowContent &before, const CompactRowContent &after);
    // Around measuring a new content afresh: only the texts asked for in between stay measured.
    void beginRemeasure();
    void forgetUnasked();

private:
    struct Measured
    {
        QString text;
        QFont font;
        qreal advance = 0;
        bool kept = false;
    };
    mutable QList<Measured> m_measured;
};
