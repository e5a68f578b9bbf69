#pragma once

#include "Base/Scheduler.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <functional>
#include <memory>
#include <variant>

class BoundedInflater;
class QNetworkAccessManager;

// One GET, used once and then thrown away. It goes through one of IsolatedNetwork's managers
// (no cache, cookies or credentials shared), follows no redirect, refuses a body over its limit
// as it arrives, compressed or not, and gives up after a while without progress or in all. The
// result is delivered exactly once, on the main thread and never inside load(), whoever gets there
// first: the reply, a limit, or cancel(). What the body means is the caller's.
class IsolatedDownload final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(IsolatedDownload)
public:
    struct Limits
    {
        qint64 maximumBodyBytes = 65536;
        Scheduler::Duration inactivity{20'000};
        Scheduler::Duration total{30'000};
        // A body that comes with a status outside 200 to 299 is read too (within the limit) and
        // handed on with the failure, for services that explain their refusals.
        bool keepErrorBodies = false;
    };

    struct Failure
    {
        enum class Kind {
            invalidResponse, // no HTTP head, or a Content-Length that is no number
            tooLarge,        // the body, as sent or as inflated, passed the limit
            status,          // an HTTP status outside 200 to 299, in `status`
            undecodable,     // a content coding that is unknown or broken; description says why
            transport,       // the network; description says what, with a full stop
            timedOut,
            cancelled,
        };
        Kind kind = Kind::transport;
        int status = 0;
        QString description;
        // The body of a refusal, when the limits keep it.
        QByteArray body;
    };
    using Result = std::variant<QByteArray, Failure>;
    using Completion = std::function<void(Result)>;

    // The manager must outlive the download.
    IsolatedDownload(Scheduler &scheduler, QNetworkAccessManager &network, Limits limits, QObject *parent = nullptr);
    ~IsolatedDownload() override;

    // Starts the GET of `request` (made by IsolatedNetwork::request, with the caller's own
    // headers); a compressed body is accepted and inflated within the limit. `done` runs once with
    // the result; the object deletes itself later once the result is out. Called once.
    void load(QNetworkRequest request, Completion done);
    // Ends the transfer at once; the result is a cancellation unless one was already delivered.
    void cancel();

private:
    void inspectReply();
    void receiveBody();
    void complete();
    void armInactivity();
    void finish(Result result);
    void fail(Failure::Kind kind, QString description = {}, int status = 0);

    Scheduler &m_scheduler;
    QNetworkAccessManager &m_network;
    Limits m_limits;
    // Guarded: the reply is the manager's child, and the manager may go first at teardown.
    QPointer<QNetworkReply> m_reply;
    bool m_loaded = false;
    Completion m_done;
    QByteArray m_body;
    // Bytes received as they arrived, compressed or not.
    qint64 m_received = 0;
    // Set for a compressed body; m_body then holds what was inflated.
    std::unique_ptr<BoundedInflater> m_inflater;
    bool m_inspected = false;
    bool m_acceptedResponse = false;
    // A status outside 200 to 299 whose body is read before it fails the download.
    int m_refusal = 0;
    bool m_finished = false;
    ScheduledTask m_inactivity;
    ScheduledTask m_total;
};
