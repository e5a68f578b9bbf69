#pragma once

#include <QtCore/QPointer>
#include <QtGui/QPixmap>
#include <QtWidgets/QWidget>

class QPainter;

// Shows a widget and its children at an opacity below one without a graphics effect. While the
// widget is faded it stops painting itself, and a widget that encloses it paints a still of it
// through the painter's opacity. The still is taken when the fade first shows anything and again
// only when the content changes, so a fade costs one render and a blit per frame; a graphics
// effect renders the whole widget again through the pixmap cache whenever anything inside it
// changes, and its cache keeps a flush timer running long after.
//
// A value: the owner decides when a widget is faded and where the still is painted.
class MivoFadeStill final
{
public:
    // Shows `widget` at `opacity` (clamped to 0...1); at 1 it paints itself again. A different
    // widget than before takes over; the previous one paints itself again.
    void apply(QWidget *widget, double opacity);
    // The widget's content changed while it is faded: the still is taken again.
    void refresh();
    // Ends the fade at once and hands painting back to the widget, when it still exists.
    void release();

    // Whether the still stands in for the widget now.
    bool isActive() const { return m_active; }
    double opacity() const { return m_opacity; }
    QWidget *widget() const { return m_widget; }

    // Paints the still at the widget's place in `onto`, the widget whose paintEvent runs (the
    // faded widget or one of its ancestors). Nothing while the widget paints itself, is hidden
    // or fully transparent.
    void paint(QPainter &painter, const QWidget &onto) const;

private:
    void take();
    void updateArea() const;

    QPointer<QWidget> m_widget;
    QPixmap m_still;
    double m_opacity = 1;
    bool m_active = false;
    bool m_stale = true;
};
