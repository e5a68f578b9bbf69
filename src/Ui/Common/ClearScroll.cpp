/*
 * Places content in a scroll area so that the surface behind shows through.
 */
#include "Ui/Common/ClearScroll.h"

#include <QtWidgets/QScrollArea>

void ClearScroll::setContent(QScrollArea *scroll, QWidget *content)
{
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(content);
    content->setAutoFillBackground(false);
}
