#pragma once

#include <QtCore/QString>

// Hover help. Qt shows a tooltip as rich text when it looks like markup, so a text that may come
// from outside (a device name, a file name) goes through here to show exactly as written.
class ToolTip final
{
public:
    ToolTip() = delete;

    // The text itself when it cannot be read as markup, else its escaped form.
    static QString plain(const QString &text);
};
