/*
 * Escapes text only when Qt would guess it to be markup.
 */
#include "Ui/Common/ToolTip.h"

#include <QtGui/QTextDocument>

QString ToolTip::plain(const QString &text)
{
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}
