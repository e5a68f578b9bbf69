/*
 * Picks the slot a newcomer may take: the lingering connection answered longest ago, else, for a
 * newcomer with a whole head only, an unfinished one that sent nothing, else one that sent part of
 * a head.
 */
#include "Control/SlotEviction.h"

std::optional<quint64> SlotEviction::choose(const std::vector<Slot> &taken, Arrival newcomer,
                                            std::chrono::nanoseconds now, std::chrono::nanoseconds grace,
                                            const std::function<Sent(quint64 id)> &sent)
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
        // With a grace of 250 ms, a slot accepted 249 ms ago stays and one at 250 ms may go. Once
        // a silent slot is found no other is asked, but the loop runs on because a lingering one
        // may follow.
        if (newcomer != Arrival::Whole || slot.headDone || now - slot.acceptedAt < grace || silent)
            continue;
        switch (sent(slot.id)) {
        case Sent::Nothing:
            silent = &slot;
            break;
        case Sent::PartOfAHead:
            if (!begun)
                begun = &slot;
            break;
        case Sent::WholeHead:
            break;
        }
    }
    for (const Slot *leaving : {lingering, silent, begun}) {
        if (leaving)
            return leaving->id;
    }
    return std::nullopt;
}
