#pragma once

#include "Ui/Notch/CompactRowContent.h"

#include <QtCore/QList>
#include <QtCore/QRectF>

class Clock;
class LiveWaveformView;
class Artwork;
class AudioBars;
class QWidget;
class Scheduler;

// The few items of a compact row that are views of their own rather than drawn by it: the
// playback bars, so they can pulse, the live waveform, and the artwork, so it can cross-fade.
// The first item of a kind on either side gets its view, made as a child of the row; without one
// the view goes.
class CompactRowChildViews final
{
public:
    // The clock and scheduler drive the playback bars' pulse.
    CompactRowChildViews(QWidget &row, const Clock &clock, Scheduler &scheduler);

    // Makes, configures and places the views for `content`, whose items lie at `leading` and
    // `trailing`.
    void place(const CompactRowContent &content, const QList<QRectF> &leading, const QList<QRectF> &trailing);

    AudioBars *bars() const { return m_bars; }
    LiveWaveformView *liveWaveform() const { return m_waveform; }
    Artwork *artwork() const { return m_artwork; }

private:
    QWidget &m_row;
    const Clock &m_clock;
    Scheduler &m_scheduler;
    AudioBars *m_bars = nullptr;
    LiveWaveformView *m_waveform = nullptr;
    Artwork *m_artwork = nullptr;
};
