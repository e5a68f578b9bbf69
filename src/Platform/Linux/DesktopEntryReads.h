#pragma once

#include "Platform/Linux/DesktopApplication.h"

#include <chrono>
#include <functional>
#include <optional>

// Reads a list of desktop entries so that one which does not answer (it leads into a share whose
// server went away) holds up only itself. The entries are read one after another on a lane, a
// thread of its own; a read that misses the deadline is left behind with its lane, the rest go on
// a new lane, and once MaximumStalled lanes are left behind the reading ends (the entries after
// that stay unread). A read left behind that finds an application after all hands it to
// `answeredLate`, on its lane.
class DesktopEntryReads final
{
public:
    DesktopEntryReads() = delete;

    struct Entry
    {
        QString path;
        QString identifier;
    };
    // Called on the lanes, so it must own what it touches.
    using Read = std::function<std::optional<DesktopApplication>(const Entry &entry)>;

    static constexpr int MaximumStalled = 4;
    static constexpr std::chrono::milliseconds Deadline{1500};

    struct Outcome
    {
        // What answered, in the order of the entries.
        QList<DesktopApplication> applications;
        // The entries that had not answered (or were not read) when the reading ended.
        QStringList unanswered;
    };

    // Waits on the calling thread, at most about MaximumStalled deadlines beyond the reads.
    static Outcome read(const QList<Entry> &entries, Read reader, std::chrono::milliseconds deadline,
                        std::function<void(const DesktopApplication &)> answeredLate);
};
