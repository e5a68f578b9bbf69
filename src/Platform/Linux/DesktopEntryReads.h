#pragma once

#include "Platform/Linux/DesktopApplication.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Reads desktop entries so that one which does not answer (it leads into a share whose server
// went away) holds up only itself and the entries on the same file system. Each entry names its
// lane, the mount its read waits on; a lane is a thread of its own that reads its entries one
// after another, and lives while it has any. A read has its deadline from the moment its lane
// takes it up: a lane that misses it is stalled, and for the rest of that reading its lane's
// entries count as not answering; they are read all the same and handed on as they answer.
// While fewer than MaximumStalled lanes are stalled, the entries queued behind a stalled one go
// to a fresh lane of the same mount (a link within it may lead elsewhere); past that they wait
// for it. So the threads a stopped share holds are at most one per mount plus MaximumStalled,
// however many entries and readings there are: a later reading queues on the lanes still out.
class DesktopEntryReads final
{
public:
    struct Entry
    {
        QString path;
        QString identifier;
        // The mount its read waits on; entries of one lane are read one after another.
        QString lane;
    };
    // Called on the lanes, so it must own what it touches.
    using Read = std::function<std::optional<DesktopApplication>(const Entry &entry)>;
    // An entry that answered once its reading had ended, by its index there: the application, or
    // none when the entry is none (hidden, or no application). Called on a lane.
    using LateAnswer = std::function<void(qsizetype index, const std::optional<DesktopApplication> &application)>;

    static constexpr int MaximumStalled = 4;
    // Lanes of their own; the entries of further mounts share one more.
    static constexpr int MaximumLanes = 32;
    static constexpr std::chrono::milliseconds Deadline{1500};

    explicit DesktopEntryReads(Read read);
    // The lanes still out are left behind; what they read goes only to their late answers.
    ~DesktopEntryReads();
    DesktopEntryReads(const DesktopEntryReads &) = delete;
    DesktopEntryReads &operator=(const DesktopEntryReads &) = delete;

    // Reads `entries`, waiting on the calling thread until each has answered or waits on a
    // stalled lane: at most about one deadline beyond the reads that answer. The answers come in
    // the order of the entries; those not answered by then go to `answeredLate` when they do.
    QList<DesktopEntryAnswer> read(const QList<Entry> &entries, std::chrono::milliseconds deadline,
                                   LateAnswer answeredLate);

    // Lanes with a thread, and of them those stalled now.
    int lanes() const;
    int stalledLanes() const;

    // What the lanes share with the readings; it lives as long as the last of them.
    struct State;

private:
    std::shared_ptr<State> m_state;
};
