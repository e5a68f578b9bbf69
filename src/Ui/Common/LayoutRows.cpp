/*
 * Empties layouts of rows that are rebuilt at run time, and makes the margin-free rows and columns
 * that fill them.
 */
#include "Ui/Common/LayoutRows.h"

#include "Ui/Common/OutermostLoop.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLayout>
#include <QtWidgets/QWidget>

void LayoutRows::clear(QLayout *layout, int first)
{
    // Taking an item moves the later ones down, so the index stays at first.
    while (layout->count() > first) {
        QLayoutItem *item = layout->takeAt(first);
        if (QWidget *row = item->widget()) {
            // Off the parent now, so the view and its lookups no longer see it.
            row->hide();
            row->setParent(nullptr);
            OutermostLoop::deleteLater(row);
        } else if (QLayout *nested = item->layout()) {
            clear(nested);
        }
        // Deleting a widget's item leaves the widget alive; a nested layout is its own item, so it
        // is emptied before this.
        delete item;
    }
}

QHBoxLayout *LayoutRows::row(int spacing)
{
    // Has no parent yet: the caller owns it until it is added to a layout.
    auto *layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QVBoxLayout *LayoutRows::column(int spacing, QWidget *owner)
{
    auto *layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}
