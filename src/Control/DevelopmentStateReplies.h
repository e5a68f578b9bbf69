#pragma once

#include "Base/Scheduler.h"

#include <QtCore/QByteArray>
#include <QtCore/QJsonObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class DetachedQueue;
class WorkerHandback;
class QObject;

// The answers to "/state". Clients that poll flat out must not stall the panel that shares the
// main thread with them, so every request that arrives before the next turn of the main thread
// shares one snapshot: its values are read there, where the store lives, and its reply bytes are
// encoded on a worker thread and handed back by a queued call. The worker is left behind, never
// waited for, when the replies go.
class DevelopmentStateReplies final
{
public:
    using ConnectionId = quint64;
    // Reads the state now, on the main thread; nothing when it cannot be encoded.
    using Snapshot = std::function<std::optional<QJsonObject>()>;
    // Sends a finished reply; a connection that closed meanwhile gets nothing.
    using Deliver = std::function<void(ConnectionId connection, const QByteArray &reply)>;
    // Turns a snapshot into reply bytes on the worker thread; it must share nothing with the caller.
    using Encode = std::function<QByteArray(const std::optional<QJsonObject> &state)>;

    DevelopmentStateReplies(Scheduler &scheduler, Snapshot snapshot, Deliver deliver,
                            Encode encode = &DevelopmentStateReplies::encode);
    // Drops what is waiting without an answer; an encoding in flight finishes on its own.
    ~DevelopmentStateReplies();
    DevelopmentStateReplies(const DevelopmentStateReplies &) = delete;
    DevelopmentStateReplies &operator=(const DevelopmentStateReplies &) = delete;

    // Answers the connection with the snapshot of the coming turn.
    void request(ConnectionId connection);
    // Requests not yet answered, in a turn to come or with the encoder.
    int pendingCount() const;

    // The whole reply to "/state" for a snapshot: 200 with its JSON, or 500 when it (or a number
    // in it) cannot be encoded. Pure, so it runs on any thread.
    static QByteArray encode(const std::optional<QJsonObject> &state);

private:
    void takeSnapshot();
    void encoded(quint64 batch, const QByteArray &reply);

    Scheduler &m_scheduler;
    Snapshot m_snapshot;
    Deliver m_deliver;
    Encode m_encode;
    // Waiting for the next turn's snapshot.
    std::vector<ConnectionId> m_waiting;
    ScheduledTask m_turn;
    // Handed to the encoder, by batch.
    std::vector<std::pair<quint64, std::vector<ConnectionId>>> m_encoding;
    quint64 m_nextBatch = 1;
    std::unique_ptr<QObject> m_receiver;
    std::shared_ptr<WorkerHandback> m_handback;
    std::unique_ptr<DetachedQueue> m_encoder;
};
