#pragma once

#include <QtCore/QTimer>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

// A spinning activity indicator: twelve fading spokes that turn only while it is on screen.
class Spinner final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Spinner)
public:
    // extent: the indicator's side in points (16 small, 10 mini).
    Spinner(int extent, const QColor &color, QWidget *parent = nullptr);

    bool isSpinning() const { return m_timer.isActive(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QColor m_color;
    int m_step = 0;
    QTimer m_timer;
};
