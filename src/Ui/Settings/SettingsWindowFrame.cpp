#include "Ui/Settings/SettingsWindowFrame.h"

#include <QtGui/QScreen>
#include <QtWidgets/QWidget>

namespace SettingsWindowFrame {

namespace {

QSize room(const QRect &available) { return available.marginsRemoved(Decoration).size().expandedTo(QSize(1, 1)); }

} // namespace

QRect fitted(const QRect &available)
{
    QRect frame(QPoint(), Preferred.boundedTo(room(available)));
    frame.moveCenter(available.center());
    return frame;
}

QSize minimum(const QRect &available) { return Minimum.boundedTo(room(available)); }

void apply(QWidget &window, const QScreen *screen)
{
    if (!screen) {
        window.setMinimumSize(Minimum);
        window.resize(Preferred);
        return;
    }
    const QRect available = screen->availableGeometry();
    const QRect frame = fitted(available);
    window.setMinimumSize(minimum(available));
    window.resize(frame.size());
    window.move(frame.topLeft());
}

} // namespace SettingsWindowFrame
