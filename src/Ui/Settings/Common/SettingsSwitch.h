#pragma once

#include <QtWidgets/QAbstractButton>

// The on/off switch of a settings row: a pill filled with the tint while on, a knob that sits at
// the trailing end while on. Checkable; click() and the space key toggle it.
class SettingsSwitch final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsSwitch)
public:
    explicit SettingsSwitch(QWidget *parent = nullptr);

    QSize sizeHint() const override { return {36, 20}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &position) const override { return rect().contains(position); }
};
