#include "Ui/Settings/SettingsWindowFrame.h"

#include <QtGui/QScreen>
#include <QtWidgets/QWidget>

namespace SettingsWindowFrame {

namespace {

// Where the content may go: the available area less the window manager's decoration.
QRect room(const QRect &available)
{
    const QRect inside = available.marginsRemoved(Decoration);
    return QRect(inside.topLeft(), inside.size().expandedTo(QSize(1, 1)));
}

} // namespace

QRect fitted(const QRect &available)
{
    const QRect inside = room(available);
    QRect frame(QPoint(), Preferred.boundedTo(inside.size()));
    frame.moveCenter(inside.center());
    return frame;
}

QSize minimum(const QRect &available) { return Minimum.boundedTo(room(available).size()); }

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
    // A top-level window is moved by the corner of its decoration.
    window.move(frame.topLeft() - QPoint(Decoration.left(), Decoration.top()));
}

} // namespace SettingsWindowFrame
