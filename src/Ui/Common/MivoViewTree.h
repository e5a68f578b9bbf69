#pragma once

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtWidgets/QWidget>

// Finding views of one kind in a window's view tree, as the motion snapshots and captures do:
// depth first in child order, a view of the kind counts once and its own children are not
// searched further. Only widgets hold widgets, so below a widget other children are skipped.
// A widget hidden on purpose is not on screen, and neither is anything inside it, so its
// subtree is skipped; a tree that merely has not been shown yet is searched.
class MivoViewTree final
{
public:
    MivoViewTree() = delete;

    template<class View> static QList<View *> collect(QObject *root)
    {
        QList<View *> views;
        collectInto(root, views);
        return views;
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
