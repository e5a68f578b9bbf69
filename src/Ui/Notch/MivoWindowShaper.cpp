#include "Ui/Notch/MivoWindowShaper.h"

#include "Ui/Notch/MivoCompositor.h"

#include <QtGui/QPainterPath>
#include <QtGui/QPolygon>
#include <QtWidgets/QWidget>

void MivoWindowShaper::apply(QWidget *window, const QRegion &region)
{
    if (!window)
        return;
    const MivoCompositor::Shaping shaping = MivoCompositor::shaping();
    if (shaping == MivoCompositor::Shaping::none) {
        if (m_masked) {
            window->clearMask();
            m_masked = false;
        }
        return;
    }
    if (shaping == MivoCompositor::Shaping::translucent) {
        // The compositor draws the antialiased outline; only input is cut to it, so the clear
        // corners pass clicks to the windows below.
        if (m_masked) {
            window->clearMask();
            m_masked = false;
        }
        if (m_inputRegion != region) {
            m_inputRegion = region;
            MivoCompositor::setInputRegion(window, region);
        }
        return;
    }
    // Without a compositor clear pixels show black: cut the window to the shape instead, which
    // cuts its input as well.
    if (!m_inputRegion.isEmpty()) {
        m_inputRegion = QRegion();
        MivoCompositor::setInputRegion(window, QRegion());
    }
    if (!m_masked || window->mask() != region) {
        window->setMask(region);
        m_masked = true;
    }
}

QRegion MivoWindowShaper::region(const QPainterPath &path)
{
    return QRegion(path.toFillPolygon().toPolygon(), Qt::WindingFill);
}
