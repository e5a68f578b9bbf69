#pragma once

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QRect>
#include <QtGui/QRegion>
#include <QtWidgets/QWidget>

// Finding views of one kind in a window's view tree, as the motion snapshots and captures do:
// depth first in child order, a view of the kind counts once and its own children are not
// searched further. Only widgets hold widgets, so below a widget other children are skipped.
// A widget hidden on purpose is not on screen, and neither is anything inside it, so its
// subtree is skipped; a tree that merely has not been shown yet is searched.
class ViewTree final
{
public:
    ViewTree() = delete;

    template<class View> static QList<View *> collect(QObject *root)
    {
        QList<View *> views;
        collectInto(root, views);
        return views;
    }

    // Every pixel of `area` (in the view's coordinates) lies inside each view up to the window
    // and no mask on the way cuts it off: a window of its own placed there would show no more
    // than Qt's painting of the view does, since such a window is not clipped by the views around it.
    static bool showsWhole(const QWidget &view, QRect area)
    {
        if (!view.mask().isEmpty() && !(QRegion(area) - view.mask()).isEmpty())
            return false;
        for (const QWidget *child = &view; !child->isWindow(); child = child->parentWidget()) {
            area.translate(child->pos());
            const QWidget *parent = child->parentWidget();
            if (!parent->rect().contains(area)
                || (!parent->mask().isEmpty() && !(QRegion(area) - parent->mask()).isEmpty()))
                return false;
        }
        return true;
    }

private:
    template<class View> static void collectInto(QObject *root, QList<View *> &views)
    {
        if (!root)
            return;
        if (root->isWidgetType() && hiddenOnPurpose(static_cast<QWidget *>(root)))
            return;
        if (auto *view = qobject_cast<View *>(root)) {
            views.append(view);
            return;
        }
        for (QObject *child : root->children()) {
            if (child->isWidgetType() || !root->isWidgetType())
                collectInto(child, views);
        }
    }

    static bool hiddenOnPurpose(const QWidget *widget)
    {
        return widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide);
    }
};
