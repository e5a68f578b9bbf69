/*
 * Escapes text that Qt would take for markup, so tooltips show it literally.
 */
#include "Ui/Common/MivoToolTip.h"

#include <QtGui/QTextDocument>

QString MivoToolTip::plain(const QString &text)
{
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}
