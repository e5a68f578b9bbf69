#pragma once

#include <QtGui/QRegion>

class QPainterPath;
class QWidget;

// Gives a top-level window the shape of what it draws, as the desktop allows (see
// MivoCompositor): with a compositor the clear pixels around the shape blend with the desktop
// and only input is cut to it; without one clear pixels show black, so the window itself is cut,
// which cuts its input too. It remembers what it last applied, so an unchanged shape costs no
// round trip to the window system.
class MivoWindowShaper final
{
public:
    // region: the shape in the window's own coordinates.
    void apply(QWidget *window, const QRegion &region);

    // The pixels a filled path covers, for apply().
    static QRegion region(const QPainterPath &path);

private:
    bool m_masked = false;
    QRegion m_inputRegion;
};
