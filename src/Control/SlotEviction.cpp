#include "Control/SlotEviction.h"

std::optional<quint64> SlotEviction::choose(const std::vector<Slot> &taken, Arrival newcomer,
                                            std::chrono::nanoseconds now, std::chrono::nanoseconds grace,
                                            const std::function<bool(quint64 id)> &sentUnread)
{
    if (newcomer == Arrival::Invalid)
        return std::nullopt;
    const Slot *lingering = nullptr;
    const Slot *silent = nullptr;
    const Slot *begun = nullptr;
    for (const Slot &slot : taken) {
        if (slot.lingering) {
            if (!lingering || slot.answeredAt < lingering->answeredAt)
                lingering = &slot;
            continue;
        }
        if (slot.headDone || now - slot.acceptedAt < grace || silent)
            continue;
        // What a connection has sent but was not read yet counts: under load its turn to be read
        // may not have come.
        if (slot.spoke || sentUnread(slot.id)) {
            if (!begun)
                begun = &slot;
        } else {
            silent = &slot;
        }
    }
    for (const Slot *leaving : {lingering, silent, begun}) {
        if (leaving)
            return leaving->id;
    }
    return std::nullopt;
}
