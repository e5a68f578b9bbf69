#pragma once

#include "Store/CompactPresence.h"

#include <QtCore/QObject>

class CalendarActivity;
class CompactActivityChoice;
class CompactArtwork;
class MediaPeek;
class PanelInputs;

// Decides the compact presence (what the collapsed panel shows and the readings its rows draw)
// from the panel's policies and the services' published state, and publishes it; the compact
// artwork follows the media it carries. A tick of the event's countdown alone is announced on a
// signal of its own, so what lays out the panel need not hear of it. Main thread only.
class CompactPresenceFeed final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CompactPresenceFeed)
public:
    // Reads the preferences, the HUD and what the services publish from `panel`; everything
    // given must outlive the feed.
    CompactPresenceFeed(const PanelInputs &panel, const MediaPeek &peek, const CompactActivityChoice &compact,
                        const CalendarActivity &calendar, CompactArtwork &artwork, QObject *parent = nullptr);

    // Published.
    const CompactPresence &presence() const { return m_presence; }
    // Takes the presence decided now without announcing it: the first value, before anyone listens.
    void adopt();
    // Decides the presence again and publishes it when it changed.
    void refresh();

Q_SIGNALS:
    void objectWillChange();
    void compactPresenceChanged(const CompactPresence &compactPresence);
    // The presence changed in the event's countdown alone (its next second).
    void compactCountdownChanged(const CompactPresence &compactPresence);

private:
    CompactPresence decide() const;

    const PanelInputs &m_panel;
    const MediaPeek &m_peek;
    const CompactActivityChoice &m_compact;
    const CalendarActivity &m_calendar;
    CompactArtwork &m_artwork;
    CompactPresence m_presence;
};
