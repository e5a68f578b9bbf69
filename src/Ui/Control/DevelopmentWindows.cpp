#include "Ui/Control/DevelopmentWindows.h"

#include "Platform/ScreenIdentity.h"
#include "Ui/Common/DesktopWindowRole.h"
#include "Ui/Common/WindowSystem.h"
#include "Ui/Notch/NotchPanel.h"
#include "Ui/Notch/NotchView.h"
#include "Ui/Notch/PanelTrackingView.h"
#include "Ui/Wayland/LayerSurface.h"

#include <QtGui/QCursor>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

// A notch panel's content view is a tracking view that stays shown while the panel is up; what
// the panel controller hides, while the panel is an idle sliver, is the notch view it hosts.
bool DevelopmentWindows::isContentHidden(const QWidget *content)
{
    if (const auto *tracking = qobject_cast<const PanelTrackingView *>(content))
        return !tracking->hosting() || tracking->hosting()->isHidden();
    return !content || content->isHidden();
}

QJsonObject DevelopmentWindows::panelRole(const DesktopWindowRole &role)
{
    QJsonObject entry{{QStringLiteral("role"), WindowSystem::name(role.panelRole())},
                      {QStringLiteral("reason"), WindowSystem::choiceReason()}};
    if (const LayerSurface *layer = role.layerSurface()) {
        entry.insert(QStringLiteral("layer"), LayerSurface::layerName(layer->layer()));
        entry.insert(QStringLiteral("keyboard"),
                     layer->keyboardOnDemand() ? QStringLiteral("on_demand") : QStringLiteral("none"));
        entry.insert(QStringLiteral("configured"), layer->isConfigured());
        entry.insert(QStringLiteral("configuredWidth"), layer->configuredSize().width());
        entry.insert(QStringLiteral("configuredHeight"), layer->configuredSize().height());
        entry.insert(QStringLiteral("surfacesMade"), layer->surfacesMade());
        if (layer->isAside())
            entry.insert(QStringLiteral("aside"), true);
        if (layer->wasClosed())
            entry.insert(QStringLiteral("closedByCompositor"), true);
    }
    return entry;
}

QJsonObject DevelopmentWindows::pointerRule(const PanelTrackingView &tracking)
{
    const PointerPresence &presence = tracking.pointerPresence();
    QJsonObject entry{{QStringLiteral("holds"), tracking.holdsPointerNow([] { return QCursor::pos(); })}};
    if (const std::optional<bool> reported = tracking.lastReport())
        entry.insert(QStringLiteral("reported"), *reported);
    if (!presence.followsWindowEvents())
        return entry;
    // Only what the compositor reported: the window the pointer was last over and where.
    const QWindow *over = presence.window();
    const QWidget *panel = tracking.window();
    QString name = QStringLiteral("none");
    if (over && panel && over == panel->windowHandle())
        name = QStringLiteral("panel");
    else if (over)
        name = over->title().isEmpty() ? QStringLiteral("untitled") : over->title();
    entry.insert(QStringLiteral("over"), name);
    if (over) {
        entry.insert(QStringLiteral("x"), presence.globalPosition().x());
        entry.insert(QStringLiteral("y"), presence.globalPosition().y());
    }
    return entry;
}

QList<DevelopmentSnapshot::Window> DevelopmentWindows::visible()
{
    QList<DevelopmentSnapshot::Window> windows;
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWidget *widget : widgets) {
        if (!widget->isWindow() || !widget->isVisible())
            continue;
        DevelopmentSnapshot::Window window;
        window.title = widget->windowTitle();
        const QRect frame = widget->frameGeometry();
        window.x = frame.x();
        window.y = frame.y();
        window.width = frame.width();
        window.height = frame.height();
        window.listed = window.title == QLatin1StringView("Tessaryn") || !widget->objectName().isEmpty();
        window.contentView = widget;
        if (auto *panel = qobject_cast<NotchPanel *>(widget)) {
            window.contentHidden = isContentHidden(panel->content());
            window.contentView = panel->content();
            // A panel resting in a window kept larger: outside its cut the window is neither
            // seen nor clicked, so it reports the panel's own frame. Placed from the window's
            // geometry, which the program gave it: a Wayland layer surface knows no global
            // position of its own (Qt maps it from the output's origin).
            const auto *tracking = qobject_cast<const PanelTrackingView *>(panel->content());
            if (tracking)
                window.pointer = pointerRule(*tracking);
            if (tracking && tracking->panelArea() != tracking->rect()) {
                const QRect area = tracking->panelArea().translated(widget->geometry().topLeft()
                                                                    + tracking->mapTo(widget, QPoint(0, 0)));
                window.x = area.x();
                window.y = area.y();
                window.width = area.width();
                window.height = area.height();
            }
        }
        if (const QScreen *screen = widget->screen())
            window.displayID = ScreenIdentity::of(*screen).id;
        if (const DesktopWindowRole *role = DesktopWindowRole::of(widget))
            window.panelRole = panelRole(*role);
        windows.append(window);
    }
    return windows;
}
