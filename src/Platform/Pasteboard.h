#pragma once

#include <QtCore/QUrl>

// The general pasteboard (clipboard).
class Pasteboard
{
public:
    Pasteboard() = default;
    virtual ~Pasteboard() = default;
    Pasteboard(const Pasteboard &) = delete;
    Pasteboard &operator=(const Pasteboard &) = delete;

    // Clears the pasteboard and writes the URL as its only object; false when that failed.
    virtual bool writeURL(const QUrl &url) = 0;
};
