#pragma once

#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

// The battery glyph, chosen by charge level, optionally with the percentage before it, coloured
// by charging state and level. One accessibility element with its own label and hover help.
class BatteryMark final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BatteryMark)

public:
    // percent is the charge as read, not clamped: the label and help report it unchanged.
    BatteryMark(int percent, bool charging, bool showPercent, QWidget *parent = nullptr);

    int percent() const { return m_percent; }
    bool charging() const { return m_charging; }
    bool showPercent() const { return m_showPercent; }

    void setContent(int percent, bool charging, bool showPercent);

    // "battery.100percent.bolt" while charging, else the level glyph (below 11 empty, then
    // quarter steps up to 86 and above full).
    static QString symbolName(int percent, bool charging);
    // Green while charging, orange at 20 percent or less, otherwise the panel's secondary tone.
    static QColor color(int percent, bool charging);
    // The percentage limited to 0...100: "100%".
    static QString percentText(int percent);
    // "Battery 50 percent", with ", charging".
    static QString accessibleLabel(int percent, bool charging);
    // "Battery: 50%", with " · Charging".
    static QString helpText(int percent, bool charging);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void contentChanged();

    int m_percent = 0;
    bool m_charging = false;
    bool m_showPercent = false;
};
