#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

// One application as its desktop entry describes it.
struct DesktopApplication
{
    // The desktop file identifier: the entry's path under its applications folder, "/" read as
    // "-", without ".desktop".
    QString identifier;
    QString name;
    QString icon;
    QString path;
    // The command line of Exec= with its field codes removed.
    QStringList command;
    // Offered by name (not NoDisplay) in the category "Calendar".
    bool calendar = false;
    bool operator==(const DesktopApplication &) const = default;
};

// What one read of the application folders found: the applications, and the folders to watch
// for the next change (each existing folder with its subfolders, and for one that is missing the
// nearest folder above it, where it would be made).
struct DesktopApplicationScan
{
    QList<DesktopApplication> applications;
    QStringList watched;
    // The entries that did not answer in time (they lead into a share that stopped answering).
    QStringList unanswered;
};
