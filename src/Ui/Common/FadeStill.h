#pragma once

#include <QtCore/QPointer>
#include <QtGui/QPixmap>
#include <QtWidgets/QWidget>

#include <functional>
#include <utility>

class QPainter;

// Shows a widget and its children at an opacity below one without a graphics effect. While the
// widget is faded it stops painting itself, and a widget that encloses it paints a still of it
// through the painter's opacity. The still is taken when the fade first shows anything and again
// only when the content changes, so a fade costs one render and a blit per frame; a graphics
// effect renders the whole widget again through the pixmap cache whenever anything inside it
// changes, and its cache keeps a flush timer running long after.
//
// An owner that fades the same content in and out again can keep the stills (setKept()): one
// of the content as it is enabled and one as it is disabled (content fading out is disabled and
// may look it), each taken again only once the owner reports a change of the content (refresh())
// or the content's size changed.
//
// A value: the owner decides when a widget is faded and where the still is painted.
class FadeStill final
{
public:
    // Shows `widget` at `opacity` (clamped to 0...1); at 1 it paints itself again. A different
    // widget than before takes over; the previous one paints itself again.
    void apply(QWidget *widget, double opacity);
    // The widget's content changed: a still showing now is taken again, a kept one is taken
    // again when next shown.
    void refresh();
    // Ends the fade at once and hands painting back to the widget, when it still exists.
    void release();
    // Keeps the stills once the fade ends, for the next fade of the same content.
    void setKept(bool kept) { m_kept = kept; }
    // While holding, a still that shows the content as it is stands in for it at full opacity
    // too, as while its surroundings still move: the widget paints itself again at the next
    // apply() after the hold ends.
    void setHolding(bool holding) { m_holding = holding; }
    // Content on its way out is, while held, a still from then on even at full opacity: it would
    // otherwise paint itself into the first frames of the motion, only to turn into a still as it
    // fades a frame later.
    void setLeaving(bool leaving) { m_leaving = leaving; }
    // Who draws the still's area again (the parent's coordinates) when it changes: the parent,
    // through Qt, unless set.
    void setRepaint(std::function<void(const QRect &area)> repaint) { m_repaint = std::move(repaint); }
    // Lets go of the kept stills. Memory::reuse keeps the pixels of one for the next still of the
    // same size: content that fades in and out again then draws into memory already in use, not
    // into new pages for the kernel to fault in on every fade.
    enum class Memory { release, reuse };
    void discard(Memory memory = Memory::release);
    // The still of the widget as it is enabled will not show again before the content changes,
    // as for content that leaves for good: its pixels may serve the disabled look.
    void forgetEnabledLook() { m_stale[1] = true; }
    // How many stills were taken, and how many of them needed new pixels.
    quint64 takes() const { return m_takes; }
    quint64 allocations() const { return m_allocations; }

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

    // Which still shows the widget as it is now: disabled (0) or enabled (1).
    int slot() const { return m_widget && m_widget->isEnabled() ? 1 : 0; }

    QPointer<QWidget> m_widget;
    // Disabled, enabled.
    QPixmap m_stills[2];
    bool m_stale[2] = {true, true};
    double m_opacity = 1;
    bool m_active = false;
    bool m_kept = false;
    bool m_holding = false;
    bool m_leaving = false;
    std::function<void(const QRect &area)> m_repaint;
    quint64 m_takes = 0;
    quint64 m_allocations = 0;
};
