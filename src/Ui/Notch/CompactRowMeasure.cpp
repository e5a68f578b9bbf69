/*
 * Works out how large each compact row item wants to be, and keeps every measured text width in
 * one shared list, so asking again for the same text and font costs only a lookup. Sizes flow from
 * the lines through itemSize, which gets its widths from advance, the one place that adds to the
 * list. keepsPlaces uses the same path to tell whether a change of content moves anything. The
 * list is trimmed in two ways: forgetReplaced drops the texts of changed items, while
 * beginRemeasure and forgetUnasked bracket a full measurement and drop what was not asked for
 * between them.
 */
#include "Ui/Notch/CompactRowMeasure.h"

#include "Ui/Media/AudioBars.h"
#include "Ui/Media/LiveWaveformView.h"

#include <QtGui/QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <utility>

// Rounded up to whole pixels: a size of 11 gives 13.2 and so a box of 14.
double CompactRowMeasure::symbolBox(double pointSize) { return std::ceil(pointSize * 1.2); }

double CompactRowMeasure::lineWidth(const CompactRowLine &line, double textAdvance)
{
    // The font must be sized in pixels, as QFont::pixelSize returns -1 for a font set in points.
    const double symbol = line.symbol.isEmpty() ? 0 : symbolBox(line.font.pixelSize());
    const double text = line.text.isEmpty() ? 0 : textAdvance;
    // The gap counts only between a symbol and a text: an 11 px font with a 30 px text gives 14 +
    // 4 + 30 = 48, without the symbol just 30.
    const double spacing = line.symbol.isEmpty() || line.text.isEmpty() ? 0 : LineSymbolSpacing;
    return symbol + spacing + text;
}

double CompactRowMeasure::lineHeight(const CompactRowLine &line)
{
    const double symbol = line.symbol.isEmpty() ? 0 : symbolBox(line.font.pixelSize());
    // The font's height counts even for an empty text, so a line with only a symbol is never lower
    // than its font.
    return std::max(symbol, QFontMetricsF(line.font).height());
}

qreal CompactRowMeasure::advance(const QString &text, const QFont &font) const
{
    for (Measured &measured : m_measured) {
        if (measured.text == text && measured.font == font) {
            // A hit counts as asked for, which spares the entry in forgetUnasked.
            measured.kept = true;
            return measured.advance;
        }
    }
    const qreal advance = QFontMetricsF(font).horizontalAdvance(text);
    m_measured.append(Measured{text, font, advance, true});
    return advance;
}

QSizeF CompactRowMeasure::itemSize(const CompactRowItem &item) const
{
    switch (item.kind) {
    case CompactRowItem::Kind::symbol: {
        const double box = symbolBox(item.size);
        return QSizeF(box, box);
    }
    case CompactRowItem::Kind::text: {
        const QFontMetricsF metrics(item.font);
        // An empty text takes no width but keeps its font's height.
        return QSizeF(item.text.isEmpty() ? 0 : std::ceil(advance(item.text, item.font)), metrics.height());
    }
    case CompactRowItem::Kind::artwork:
        return QSizeF(item.size, item.size);
    case CompactRowItem::Kind::bars:
        if (item.waveform)
            return QSizeF(LiveWaveformView::Width, LiveWaveformView::Height);
        return QSizeF(AudioBars::Width, AudioBars::Height);
    case CompactRowItem::Kind::battery:
        return QSizeF(BatteryGlyph, BatteryGlyph);
    case CompactRowItem::Kind::lines: {
        double width = 0;
        double height = 0;
        for (const CompactRowLine &line : item.lines) {
            // Each line is rounded up before the widest is taken: 40.2 and 52.6 give 53.
            width = std::max(width, std::ceil(lineWidth(line, advance(line.text, line.font))));
            height += lineHeight(line);
        }
        // Spacing lies only between lines. Without this check an empty list would add minus one
        // spacing.
        if (item.lines.size() > 1) {
            height += item.lineSpacing * double(item.lines.size() - 1);
        }
        return QSizeF(width, height);
    }
    }
    return QSizeF();
}

bool CompactRowMeasure::isFlexible(const CompactRowItem &item)
{
    return item.kind == CompactRowItem::Kind::text || item.kind == CompactRowItem::Kind::lines;
}

namespace {

// The texts an item shows, each in its font.
QList<std::pair<QString, QFont>> compactRowItemTexts(const CompactRowItem &item)
{
    QList<std::pair<QString, QFont>> found;
    if (item.kind == CompactRowItem::Kind::text) {
        found.append({item.text, item.font});
    }
    for (const CompactRowLine &line : item.lines) {
        found.append({line.text, line.font});
    }
    return found;
}

} // namespace

bool CompactRowMeasure::keepsPlaces(const CompactRowContent &before, const CompactRowContent &after) const
{
    // Texts that change keep their item's size (a countdown's next second in even digits), and
    // nothing else changes: only the changed texts are measured, not the whole row again.
    for (const auto &[from, to] :
         {std::pair(&before.leading, &after.leading), std::pair(&before.trailing, &after.trailing)}) {
        // Equal counts also keep the index below valid for both sides.
        if (from->spacing != to->spacing || from->items.size() != to->items.size()) {
            return false;
        }
        for (qsizetype i = 0; i < to->items.size(); ++i) {
            const CompactRowItem &was = from->items.at(i);
            const CompactRowItem &is = to->items.at(i);
            if (was == is) {
                continue;
            }
            // Measuring the new item stores its widths too, so they are ready when the row takes
            // the new content.
            if (was.kind != is.kind || !isFlexible(is) || was.lines.size() != is.lines.size()
                || was.lineSpacing != is.lineSpacing || itemSize(was) != itemSize(is)) {
                return false;
            }
        }
    }
    return true;
}

void CompactRowMeasure::forgetReplaced(const CompactRowContent &before, const CompactRowContent &after)
{
    // The replaced texts' widths are not asked for again.
    QList<std::pair<QString, QFont>> replaced;
    for (const auto &[from, to] :
         {std::pair(&before.leading, &after.leading), std::pair(&before.trailing, &after.trailing)}) {
        // The shorter side bounds the index, since items may have been added or removed.
        const qsizetype count = std::min(from->items.size(), to->items.size());
        for (qsizetype i = 0; i < count; ++i) {
            if (from->items.at(i) == to->items.at(i)) {
                continue;
            }
            replaced.append(compactRowItemTexts(from->items.at(i)));
            const QList<std::pair<QString, QFont>> shown = compactRowItemTexts(to->items.at(i));
            // The filter covers everything gathered so far, so a text that moves into a changed
            // item further on keeps its width. A width dropped although still needed only costs
            // one more measurement in advance.
            replaced.removeIf([&shown](const std::pair<QString, QFont> &text) { return shown.contains(text); });
        }
    }
    if (replaced.isEmpty()) {
        return;
    }
    m_measured.removeIf(
        [&replaced](const Measured &measured) { return replaced.contains(std::pair(measured.text, measured.font)); });
}

void CompactRowMeasure::beginRemeasure()
{
    for (Measured &measured : m_measured) {
        // Only clears the marks: the widths stay usable, and each one asked for from here on is
        // marked again.
        measured.kept = false;
    }
}

void CompactRowMeasure::forgetUnasked()
{
    m_measured.removeIf([](const Measured &measured) { return !measured.kept; });
}
