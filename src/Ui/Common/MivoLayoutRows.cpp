#include "Ui/Common/MivoLayoutRows.h"

#include <QtWidgets/QLayout>
#include <QtWidgets/QWidget>

void MivoLayoutRows::clear(QLayout *layout, int first)
{
    while (layout->count() > first) {
        QLayoutItem *item = layout->takeAt(first);
        if (QWidget *row = item->widget()) {
            // Off the parent now, so the view and its lookups no longer see it.
            row->hide();
            row->setParent(nullptr);
            row->deleteLater();
        } else if (QLayout *nested = item->layout()) {
            clear(nested);
        }
        delete item;
    }
}
