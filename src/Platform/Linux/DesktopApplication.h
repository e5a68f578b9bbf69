#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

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

// What reading one desktop entry found: nothing yet while it does not answer (it leads into a
// share that stopped answering), else the application, or none when the entry is none (hidden, or
// no application).
struct DesktopEntryAnswer
{
    bool answered = false;
    std::optional<DesktopApplication> application;
    bool operator==(const DesktopEntryAnswer &) const = default;
};

// One desktop entry listed in an application folder, and what reading it found.
struct DesktopEntryState
{
    QString identifier;
    QString path;
    DesktopEntryAnswer answer;
    bool operator==(const DesktopEntryState &) const = default;
};

// What one read of the application folders found: every entry listed, and the folders to watch
// for the next change (each existing folder with its subfolders, and for one that is missing the
// nearest folder above it, where it would be made).
struct DesktopApplicationScan
{
    // In order of precedence: a folder's entries before those of the folders after it.
    QList<DesktopEntryState> entries;
    QStringList watched;

    // What is offered: of each identifier's entries, the first that answered decides (an entry
    // that does not answer hides none after it until it does), in the order of the entries.
    QList<DesktopApplication> applications() const;
    // The paths of the entries that have not answered.
    QStringList unanswered() const;
};
