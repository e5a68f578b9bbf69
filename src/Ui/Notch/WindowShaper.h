#pragma once

#include <QtGui/QRegion>
#include <QtGui/qwindowdefs.h>

class QPainterPath;
class QWidget;

// Gives a top-level window the shape of what it draws, as the desktop allows (see
// Compositor): with a compositor the clear pixels around the shape blend with the desktop
// and only input is cut to it; without one clear pixels show black, so the window itself is cut,
// which cuts its input too. It remembers what it last applied, so an unchanged shape costs no
// round trip to the window system.
class WindowShaper final
{
public:
    // region: the shape in the window's own coordinates. An opaque window is cut with or
    // without a compositor. repaintFollows: the caller repaints the window at once, whose flush
    // sends a cut made on the X server alone.
    void apply(QWidget *window, const QRegion &region, bool opaque = false, bool repaintFollows = false);

    // An opaque window's cut `region` was sent to the X server apart from Qt's connection (with
    // the pixels of a frame): it is the cut applied now, as if apply() had sent it.
    void appliedElsewhere(QWidget *window, const QRegion &region);
    // A cut recorded by appliedElsewhere() may not have reached the server: the next apply()
    // sends its cut whatever it is.
    void forgetCutSentElsewhere();
    // Whether the window's cut may be sent elsewhere: the X server alone holds it, not Qt.
    bool cutsOnServer() const { return m_masked != Mask::qt && m_inputRegion.isEmpty(); }

    // The pixels a filled path covers, for apply().
    static QRegion region(const QPainterPath &path);

    // The cut applied now, in the window's coordinates; empty when the window is not cut.
    const QRegion &mask() const { return m_mask; }

private:
    // Who holds the cut: nobody, the X server alone, or Qt's widget mask.
    enum class Mask { none, native, qt };
    void unmask(QWidget *window);

    Mask m_masked = Mask::none;
    QRegion m_mask;
    WId m_windowId = 0;
    QRegion m_inputRegion;
};
