#pragma once

#include "Control/DevelopmentConnection.h"

#include <QtCore/QtGlobal>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

// Which open connection of the control server gives way when every slot is taken and a
// newcomer arrives. In this order:
//   1. One that was answered and only lingers for its peer to end, answered longest ago: its work
//      is done, and the linger is a courtesy that a client holding its socket open must not turn
//      into a slot held for seconds. It gives way to any newcomer but one whose bytes no request
//      begins with.
//   2. For a newcomer that has sent a whole request head, and for no other: one past its grace
//      that has sent nothing, oldest first; then one past its grace that has begun its head
//      without ending it. A newcomer without a whole head has nothing to be served yet: it waits
//      for a free slot instead of pushing out another that has as little.
// A connection within its grace keeps its slot however long it pauses inside its head, and one
// whose head has arrived (being answered, or sent and not read yet) never gives way.
class SlotEviction final
{
public:
    SlotEviction() = delete;

    using Arrival = DevelopmentConnection::Arrival;

    struct Slot
    {
        quint64 id = 0;
        // Grace runs from here.
        std::chrono::nanoseconds acceptedAt{};
        // The reply is sent and the connection waits for its peer to end.
        bool lingering = false;
        std::chrono::nanoseconds answeredAt{};
        // The head is complete, or the reply has begun.
        bool headDone = false;
    };

    // What a connection past its grace has sent, read or not (under load its turn to be read may
    // not have come).
    enum class Sent { Nothing, PartOfAHead, WholeHead };

    // `sent` is asked only of connections past their grace whose head is not done, oldest first,
    // until one has sent nothing. Slots come in the order of arrival.
    static std::optional<quint64> choose(const std::vector<Slot> &taken, Arrival newcomer, std::chrono::nanoseconds now,
                                         std::chrono::nanoseconds grace, const std::function<Sent(quint64 id)> &sent);
};
