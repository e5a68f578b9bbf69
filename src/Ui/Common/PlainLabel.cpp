/*
 * Builds a QLabel coloured through WindowText, the role it draws its text with by default, and
 * leaves the palette's other roles alone.
 */
#include "Ui/Common/PlainLabel.h"

#include <QtGui/QPalette>
#include <QtWidgets/QLabel>

QLabel *PlainLabel::make(const QString &text, const QFont &font, const QColor &color, QWidget *parent, bool wraps)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(wraps);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->setText(text);
    return label;
}
