/*
 * Builds the items of a row, one function for each way of filling them. Each sets just the fields
 * its kind uses and leaves the rest at their defaults. This matters because items are compared
 * field by field: a stray value in an unused field would make two items that look alike differ,
 * and the row would see a change.
 */
#include "Ui/Notch/CompactRowContent.h"

CompactRowItem CompactRowItem::symbolItem(const QString &symbol, const QColor &color, double pointSize)
{
    CompactRowItem item;
    item.kind = Kind::symbol;
    item.symbol = symbol;
    item.color = color;
    item.size = pointSize;
    return item;
}

CompactRowItem CompactRowItem::textItem(const QString &text, const QFont &font, const QColor &color)
{
    CompactRowItem item;
    item.kind = Kind::text;
    item.text = text;
    item.font = font;
    item.color = color;
    return item;
}

CompactRowItem CompactRowItem::artworkItem(const std::optional<ArtworkThumbnail> &thumbnail, const QString &source,
                                           double size, double radius, bool reduceMotion, bool systemReduceMotion)
{
    CompactRowItem item;
    item.kind = Kind::artwork;
    item.thumbnail = thumbnail;
    // The text field is reused for the source; the artwork view later gets an empty one as no
    // source.
    item.text = source;
    item.size = size;
    item.radius = radius;
    item.reduceMotion = reduceMotion;
    item.systemReduceMotion = systemReduceMotion;
    return item;
}

CompactRowItem CompactRowItem::barsItem(bool playing, bool reduceMotion, const QColor &color)
{
    CompactRowItem item;
    item.kind = Kind::bars;
    item.playing = playing;
    item.reduceMotion = reduceMotion;
    item.color = color;
    return item;
}

CompactRowItem CompactRowItem::waveformItem(WaveformPanel &waveform, bool playing, const QColor &color)
{
    // Starts from a bars item, so the kind stays bars and the pointer alone marks the waveform.
    // The panel is not owned, is compared by address, and must outlive the item.
    CompactRowItem item = barsItem(playing, false, color);
    item.waveform = &waveform;
    return item;
}

CompactRowItem CompactRowItem::batteryItem(int percent, bool charging)
{
    CompactRowItem item;
    item.kind = Kind::battery;
    item.percent = percent;
    item.charging = charging;
    return item;
}

CompactRowItem CompactRowItem::linesItem(const QList<CompactRowLine> &lines, double spacing)
{
    CompactRowItem item;
    item.kind = Kind::lines;
    item.lines = lines;
    item.lineSpacing = spacing;
    return item;
}
