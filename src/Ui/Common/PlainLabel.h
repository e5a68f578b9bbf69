#pragma once

#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>

class QLabel;
class QWidget;

// Labels of the panel's views. Texts from outside (file names, notification texts, error
// sentences) are never read as markup, so every label is made plain here.
class PlainLabel final
{
public:
    PlainLabel() = delete;

    // A plain-text label in font and colour; wraps at words when asked.
    static QLabel *make(const QString &text, const QFont &font, const QColor &color, QWidget *parent = nullptr,
                        bool wraps = false);
};
