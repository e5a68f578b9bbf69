#include "Control/DevelopmentControlPage.h"

#include <QtCore/QFile>

QByteArray DevelopmentControlPage::html()
{
    // The page is self-contained: its style sheet and script are inline, and it loads nothing
    // else. It is compiled in as a resource and read once.
    static const QByteArray page = [] {
        QFile file(QStringLiteral(":/control/DevelopmentControlPage.html"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    return page;
}
