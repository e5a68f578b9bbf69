#pragma once

#include "Models/ArtworkThumbnail.h"
#include "Ui/Common/FontCache.h"
#include "Ui/Notch/CompactRow.h"
#include "Ui/Notch/PanelPresentation.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QSizeF>
#include <QtGui/QColor>

#include <optional>

struct CompactPresence;
class CompactButton;
class FadeStill;
class Store;
class NotchPresentation;
class QDateTime;

// The collapsed panel's rows: which row a compact mode shows (a HUD, a row of items, or
// nothing), what its items are for the store's state at a given moment, and the work of putting
// that into a compact button, reusing its row view where it can. Holds the fonts the rows ask
// for on every change.
//
// Main thread only. The store and the presentation must outlive it.
class CompactRowBuilder final
{
public:
    // What the compact row of a mode shows now; none draws nothing.
    struct Row
    {
        enum class Kind { hud, row };
        Kind kind = Kind::row;
        double horizontalPadding = 0;
        bool operator==(const Row &) const = default;
    };

    // Space left and right of the compact HUD.
    static constexpr double HUDPadding = 18;
    // Symbols of the compact rows that take no font of their own.
    static constexpr double DefaultSymbolSize = 13;

    CompactRowBuilder(Store &store, std::optional<QSizeF> cutout, const NotchPresentation &presentation);

    std::optional<Row> compactRow(const CompactMode &mode) const;
    // The artwork bytes the compact row of a mode decodes, if any.
    std::optional<QByteArray> compactArtworkData(const CompactMode &mode) const;
    // The artwork of the media rows, as the store decoded it; none for other modes, while new
    // bytes decode, or without decodable artwork.
    std::optional<ArtworkThumbnail> compactArtwork(const CompactMode &mode) const;
    // The media's accent: the artwork's colour under the music-colour preference, else the
    // accent preference.
    QColor mediaAccent(const std::optional<QColor> &artworkColor) const;
    // What a compact row of `mode` shows for `presence` at `now`.
    CompactRow::Content compactContent(const CompactMode &mode, const CompactPresence &presence, const QDateTime &now);
    // What it would show in the event countdown's coming seconds, should nothing else change;
    // none where it shows no countdown.
    QList<CompactRow::Content> upcomingContents(const CompactMode &mode, const CompactPresence &presence,
                                                const QDateTime &now);

    // Brings the button's row up to date. still: the stills of the button's piece, taken again
    // when what the row shows changes.
    void updateCompactButton(CompactButton &button, FadeStill *still = nullptr);

private:
    void updateCompactRow(CompactButton &button);

    Store &m_store;
    std::optional<QSizeF> m_cutout;
    const NotchPresentation &m_presentation;
    // The compact rows' fonts, asked for on every change of a row.
    FontCache m_fonts;
};
