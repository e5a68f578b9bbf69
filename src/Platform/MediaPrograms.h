#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

// The programs the media readers run as children, and where the packaged adapter files lie.
// Each program is an executable with the arguments that come before the ones a reader passes:
// none for the system's own interpreters; a stand-in may put its own there.
struct MediaProgram
{
    QString executable;
    QStringList leadingArguments;
    bool operator==(const MediaProgram &) const = default;
};

struct MediaPrograms
{
    // Runs player scripts and the JavaScript adapter.
    MediaProgram osascript{QStringLiteral("/usr/bin/osascript"), {}};
    // Runs the Swift adapter.
    MediaProgram swift{QStringLiteral("/usr/bin/swift"), {}};
    // Prints the developer directory ("--print-path").
    MediaProgram xcodeSelect{QStringLiteral("/usr/bin/xcode-select"), {}};
    // The application's resource directory, which holds the adapter files; empty when there is none.
    QString resourceDirectory;
    // The host runs player scripts at all: a host without the script interpreter names none.
    bool runsPlayerScripts() const { return !osascript.executable.isEmpty(); }
    bool operator==(const MediaPrograms &) const = default;
};
