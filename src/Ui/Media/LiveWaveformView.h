#pragma once

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

class WaveformPanel;

// The live form of the playback indicator: the waveform panel's eight levels as thin bars,
// oldest on the left, growing up and down from the middle line. It only reads the panel;
// it never starts or stops the capture. Bars follow each published change directly.
class LiveWaveformView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LiveWaveformView)
public:
    // The panel must outlive the view.
    LiveWaveformView(WaveformPanel &panel, bool isPlaying, const QColor &color, QWidget *parent = nullptr);

    void configure(bool isPlaying, const QColor &color);
    bool isPlaying() const { return m_isPlaying; }
    QColor color() const { return m_color; }
    WaveformPanel &panel() const { return m_panel; }

    // A bar's height in points: 2 without fresh levels or a level, else 2 + 16 × the level
    // (at most 1); a negative or non-finite level counts as none.
    double barHeight(int index) const;
    // The bars' opacity: 0.95 while levels arrive, else 0.4.
    double barOpacity() const;
    // "System audio levels" while levels arrive, else "Playing" or "Paused".
    QString label() const;

    QSize sizeHint() const override { return QSize(int(Width), int(Height)); }

    static constexpr double Width = 28;
    static constexpr double Height = 20;
    static constexpr double BarWidth = 2;
    static constexpr double BarSpacing = 1.5;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    WaveformPanel &m_panel;
    bool m_isPlaying;
    QColor m_color;
};
