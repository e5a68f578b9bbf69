/*
 * Installs scroll content without a background fill; setWidget() turns filling on, so it is
 * cleared afterwards.
 */
#include "Ui/Common/MivoClearScroll.h"

#include <QtWidgets/QScrollArea>

void MivoClearScroll::setContent(QScrollArea *scroll, QWidget *content)
{
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(content);
    content->setAutoFillBackground(false);
}
