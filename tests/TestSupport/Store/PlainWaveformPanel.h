#pragma once

#include "Store/WaveformPanel.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

// The waveform panel as plain values a test sets, for the waveform views tested on their own:
// publish() announces every value as the store does after a change.
class PlainWaveformPanel final : public WaveformPanel
{
public:
    PlainWaveformPanel() : WaveformPanel(nullptr) { }

    const QList<double> &levels() const override { return bars; }
    bool available() const override { return fresh; }
    QString status() const override { return sentence; }
    std::optional<QString> lastError() const override { return error; }

    void publish()
    {
        Q_EMIT levelsChanged(bars);
        Q_EMIT availableChanged(fresh);
        Q_EMIT statusChanged(sentence);
        Q_EMIT lastErrorChanged(error);
    }

    QList<double> bars;
    bool fresh = false;
    QString sentence = QStringLiteral("Live waveform is off.");
    std::optional<QString> error;
};
