#pragma once

class QObject;

// Deleting a view while a nested event loop runs (a menu's or a dialog's exec, a drag, a message
// box a dialog shows over itself) frees what that loop and the code around it still use: Qt
// handles a deferred delete posted from inside a loop in that same loop. Views taken down from
// anywhere (a collapse, a lock, a compositor change) go through here instead: at once when only
// the outermost loop runs, else once every nested loop has returned.
class OutermostLoop final
{
public:
    OutermostLoop() = delete;

    // Whether a loop runs inside the outermost one now.
    static bool isNested();
    // Deletes `object` on a later turn of the outermost event loop. Until then it stays as the
    // caller leaves it (hidden, its hooks cleared); a deletion by its parent meanwhile is fine.
    static void deleteLater(QObject *object);
};
