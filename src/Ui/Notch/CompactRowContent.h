#pragma once

#include "Models/ArtworkThumbnail.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>

#include <optional>

class WaveformPanel;

// What a compact row of the collapsed panel shows, as plain values: the row compares them to
// find what a change redraws, and the pieces that measure and paint it read them without the row.

// One line of a column: a symbol before its text; either may be empty.
struct CompactRowLine
{
    QString symbol;
    QString text;
    QFont font;
    QColor color;

    bool operator==(const CompactRowLine &) const = default;
};

struct CompactRowItem
{
    enum class Kind {
        symbol,  // symbol in color, sized by font's pixel size
        text,    // text in font and color, one line, cut with "…" when short of room
        artwork, // the artwork view (placeholder without a thumbnail), size×size with rounded corners
        bars,    // the playback bars in color; the live waveform when waveform is set
        battery, // the battery glyph for percent and charging
        lines,   // a column of lines, aligned to the side's edge
    };
    Kind kind = Kind::text;
    QString symbol;
    QString text;
    QFont font;
    QColor color;
    double size = 0;
    double radius = 0;
    std::optional<ArtworkThumbnail> thumbnail;
    WaveformPanel *waveform = nullptr;
    bool playing = false;
    bool reduceMotion = false;
    bool systemReduceMotion = false;
    int percent = 0;
    bool charging = false;
    QList<CompactRowLine> lines;
    double lineSpacing = 0;

    bool operator==(const CompactRowItem &) const = default;

    static CompactRowItem symbolItem(const QString &symbol, const QColor &color, double pointSize);
    static CompactRowItem textItem(const QString &text, const QFont &font, const QColor &color);
    // text holds the artwork's source; reduceMotion is the caller's own flag.
    static CompactRowItem artworkItem(const std::optional<ArtworkThumbnail> &thumbnail, const QString &source,
                                      double size, double radius, bool reduceMotion, bool systemReduceMotion);
    static CompactRowItem barsItem(bool playing, bool reduceMotion, const QColor &color);
    // The live waveform of the controller, in place of the bars.
    static CompactRowItem waveformItem(WaveformPanel &waveform, bool playing, const QColor &color);
    static CompactRowItem batteryItem(int percent, bool charging);
    static CompactRowItem linesItem(const QList<CompactRowLine> &lines, double spacing);
};

struct CompactRowSide
{
    QList<CompactRowItem> items;
    double spacing = 0;

    bool operator==(const CompactRowSide &) const = default;
};

struct CompactRowContent
{
    enum class Layout { beside, below };
    Layout layout = Layout::beside;
    CompactRowSide leading;   // below: the whole row
    CompactRowSide trailing;  // below: unused
    double gap = 0;           // beside: the notch's width
    double topPadding = 0;    // below: under the cut-out
    double bottomPadding = 0; // below

    bool operator==(const CompactRowContent &) const = default;
};
