/*
 * Collects connections until a zero-delay turn, then moves them into a numbered batch, reads the
 * state once and posts its encoding to the worker. The bytes return through the handback, where
 * the batch number finds the connections to answer. The worker uses only what its task captured
 * and passes the owner pointer on without following it.
 */
#include "Control/DevelopmentStateReplies.h"

#include "Base/DetachedQueue.h"
#include "Base/WorkerHandback.h"
#include "Control/DevelopmentHTTP.h"

#include <QtCore/QObject>

#include <algorithm>

DevelopmentStateReplies::DevelopmentStateReplies(Scheduler &scheduler, Snapshot snapshot, Deliver deliver,
                                                 Encode encode)
    : m_scheduler(scheduler),
      m_snapshot(std::move(snapshot)),
      m_deliver(std::move(deliver)),
      m_encode(std::move(encode)),
      m_receiver(std::make_unique<QObject>()),
      m_handback(std::make_shared<WorkerHandback>(m_receiver.get())),
      m_encoder(std::make_unique<DetachedQueue>("control-encode"))
{
}

DevelopmentStateReplies::~DevelopmentStateReplies()
{
    // The worker's task carries a bare pointer to this object, so the handback closes before any
    // member goes.
    m_handback->close();
    m_encoder.reset();
    m_receiver.reset();
}

void DevelopmentStateReplies::request(ConnectionId connection)
{
    m_waiting.push_back(connection);
    // While a turn is pending, further requests only join the list and share its snapshot.
    if (!m_turn.isActive())
        m_turn = m_scheduler.after(Scheduler::Duration::zero(), [this] { takeSnapshot(); });
}

int DevelopmentStateReplies::pendingCount() const
{
    // Three waiting plus batches of two and one with the encoder make 6.
    std::size_t count = m_waiting.size();
    for (const auto &batch : m_encoding)
        count += batch.second.size();
    return static_cast<int>(count);
}

QByteArray DevelopmentStateReplies::encode(const std::optional<QJsonObject> &state)
{
    const std::optional<QByteArray> body = state ? DevelopmentHTTP::jsonBody(*state) : std::nullopt;
    if (!body)
        return DevelopmentHTTP::reply(500, "application/json", DevelopmentHTTP::encodingFailureBody());
    return DevelopmentHTTP::reply(200, "application/json", *body);
}

void DevelopmentStateReplies::takeSnapshot()
{
    if (m_waiting.empty())
        return;
    const quint64 batch = m_nextBatch++;
    m_encoding.emplace_back(batch, std::move(m_waiting));
    // A moved-from vector has unspecified contents, so it is emptied before new requests join.
    m_waiting.clear();
    std::optional<QJsonObject> state = m_snapshot ? m_snapshot() : std::nullopt;
    m_encoder->post([handback = m_handback, encode = m_encode, batch, state = std::move(state), owner = this] {
        QByteArray reply = encode(state);
        handback->post([owner, batch, reply = std::move(reply)] { owner->encoded(batch, reply); });
    });
}

void DevelopmentStateReplies::encoded(quint64 batch, const QByteArray &reply)
{
    const auto found = std::find_if(m_encoding.begin(), m_encoding.end(),
                                    [batch](const auto &entry) { return entry.first == batch; });
    if (found == m_encoding.end())
        return;
    // The batch is erased before the first delivery, so pendingCount() no longer includes these
    // connections while m_deliver runs.
    const std::vector<ConnectionId> connections = std::move(found->second);
    m_encoding.erase(found);
    for (const ConnectionId connection : connections)
        m_deliver(connection, reply);
}
