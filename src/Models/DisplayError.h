#pragma once

// The failure of a display choice made by the user, with the text shown for it.

#include <QtCore/QString>

struct DisplayError
{
    enum class Kind {
        // Saving the new choice failed; `message` says why.
        saveFailed,
        // The text is neither a display mode nor a UUID.
        invalidChoice,
        // The UUID names no display that can be chosen now.
        unavailable,
    };

    Kind kind = Kind::invalidChoice;
    // The save's message; used by saveFailed only.
    QString message;

    static DisplayError saveFailed(const QString &message) { return {Kind::saveFailed, message}; }
    static DisplayError invalidChoice() { return {Kind::invalidChoice, {}}; }
    static DisplayError unavailable() { return {Kind::unavailable, {}}; }

    // The sentence for the user.
    QString errorDescription() const;

    bool operator==(const DisplayError &) const = default;
};
