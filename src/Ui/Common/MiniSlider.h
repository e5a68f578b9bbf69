#pragma once

#include <QtGui/QColor>
#include <QtWidgets/QSlider>

#include <optional>

// The panel's small horizontal slider: a thin track filled up to the value and a small knob.
// A press anywhere on it starts a drag there, so one gesture is one editing session: pressed
// (sliderPressed), moved (valueChanged while isSliderDown()), released (sliderReleased). A click
// on the track does not step by pages first. Keys still step the value outside any drag.
class MiniSlider final : public QSlider
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MiniSlider)

public:
    explicit MiniSlider(QWidget *parent = nullptr);

    // The slider value under a horizontal position in the widget.
    int valueAt(double x) const;

    // The colour of the filled part of the track; none: white.
    std::optional<QColor> tint() const { return m_tint; }
    void setTint(const std::optional<QColor> &tint);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::optional<QColor> m_tint;
};
