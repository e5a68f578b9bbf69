#pragma once

#include "Models/HUD.h"

#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include <optional>

class QPainter;

// One HUD in the collapsed notch panel. With a notch cut-out (centerGap > 0) the icon and title
// sit left of the cut-out and the value right of it, with an empty gap exactly as wide as the
// cut-out centred between them; without one, icon, title, value and level bar form one row. An
// accessory's battery HUD adds its subtitle, the accessory's name, under the title or the bar.
// The view holds no state beyond what it draws and has no animation: the notch view animates it.
class CompactHUD final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CompactHUD)

public:
    enum class Layout { split, continuous };

    CompactHUD(const HUD &hud, const QColor &accent, double centerGap, QWidget *parent = nullptr);

    const HUD &hud() const { return m_hud; }
    QColor accent() const { return m_accent; }
    double centerGap() const { return m_centerGap; }
    Layout layout() const { return layoutFor(m_centerGap); }

    void setHUD(const HUD &hud);
    void setAccent(const QColor &accent);
    void setCenterGap(double centerGap);

    // Split for any positive gap; 0, negative and NaN gaps give the continuous row.
    static Layout layoutFor(double centerGap);
    // The level as drawn: the value capped to 0...1, and 0 for negative, infinite or NaN values.
    static double fraction(double value);
    // The fraction in whole percent, halves rounded away from zero (0.125 gives 13).
    static int percentage(double value);
    // "13%".
    static QString percentageText(double value);
    // Whether the HUD's subtitle is drawn beside its level: an accessory's battery HUD names the
    // accessory there, and its level alone would not say whose battery runs low.
    static bool namesSubject(const HUD &hud);
    // The text right of the cut-out when the HUD has no value: the subtitle, else the title.
    static QString splitFallbackText(const HUD &hud);
    // The icon's tint: the system green for battery HUDs in the continuous row, else the accent.
    static QColor iconColor(HUDKind kind, Layout layout, const QColor &accent);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void contentChanged();
    void paintSplit(QPainter &painter) const;
    void paintContinuous(QPainter &painter) const;
    QSize splitSizeHint() const;
    QSize continuousSizeHint() const;

    HUD m_hud;
    QColor m_accent;
    double m_centerGap = 0;
};
