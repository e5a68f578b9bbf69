/*
 * Fetches one forecast and turns whatever happens into a single WeatherDownload::Result for the
 * caller. load() stores the callback and starts the inner download, whose answer reaches
 * deliver(). There a body goes through WeatherResponse::decode(), and each failure kind is mapped
 * to an Error carrying either a WeatherFailure or a description. deliver() also schedules the
 * object's own deletion, so an instance serves one request.
 */
#include "Services/Weather/WeatherDownload.h"

#include "Network/IsolatedNetwork.h"

#include <QtNetwork/QNetworkRequest>

WeatherDownload::WeatherDownload(Scheduler &scheduler, QNetworkAccessManager &network, QObject *parent)
    : QObject(parent),
      m_download(new IsolatedDownload(scheduler, network, {MaximumBodyBytes, InactivityLimit, TotalLimit}, this))
{
}

WeatherDownload::~WeatherDownload() = default;

std::optional<quint64> WeatherDownload::contentLength(const QByteArray &raw)
{
    return IsolatedNetwork::contentLength(raw);
}

void WeatherDownload::load(const QUrl &url, Completion done)
{
    // Stored before the transfer starts, because deliver() takes the callback from here; a second
    // load() would overwrite it.
    m_done = std::move(done);
    QNetworkRequest request = IsolatedNetwork::request(url);
    request.setRawHeader("Accept", "application/json");
    // The QPointer turns null when this object is destroyed, so a result that arrives afterwards
    // is dropped instead of reaching a dead object.
    QPointer<WeatherDownload> self(this);
    m_download->load(std::move(request), [self](IsolatedDownload::Result result) {
        if (self)
            self->deliver(std::move(result));
    });
}

void WeatherDownload::cancel()
{
    // The pointer is null once the download object has been deleted, and cancelling then does
    // nothing.
    if (m_download)
        m_download->cancel();
}

void WeatherDownload::deliver(IsolatedDownload::Result result)
{
    // Already on the event loop: the download never answers inside load() or cancel().
    const Completion done = std::move(m_done);
    // Deletion is only queued here, so the object stays valid while the callback runs below.
    // Asking for it before the early return means an object without a callback goes away too.
    deleteLater();
    if (!done)
        return;
    if (auto *body = std::get_if<QByteArray>(&result)) {
        auto decoded = WeatherResponse::decode(*body);
        if (auto *failure = std::get_if<WeatherResponse::DecodeError>(&decoded))
            return done(Error{Error::Kind::decoding, {}, failure->message});
        return done(std::get<WeatherResponse>(std::move(decoded)));
    }
    using Kind = IsolatedDownload::Failure::Kind;
    const auto &failure = std::get<IsolatedDownload::Failure>(result);
    switch (failure.kind) {
    case Kind::invalidResponse:
        return done(Error{Error::Kind::weather, WeatherFailure::invalidResponse(), {}});
    case Kind::tooLarge:
        return done(Error{Error::Kind::weather, WeatherFailure::responseTooLarge(), {}});
    case Kind::status:
        return done(Error{Error::Kind::weather, WeatherFailure::http(failure.status), {}});
    case Kind::undecodable:
        return done(
            Error{Error::Kind::transport,
                  {},
                  QStringLiteral("The weather response could not be decompressed: %1.").arg(failure.description)});
    case Kind::transport:
        return done(Error{Error::Kind::transport, {}, failure.description});
    case Kind::timedOut:
        return done(Error{Error::Kind::transport, {}, QStringLiteral("The request timed out.")});
    case Kind::cancelled:
        break;
    }
    // Only a cancelled transfer gets here, since the other cases have returned.
    done(Error{Error::Kind::cancelled, {}, QStringLiteral("The request was cancelled.")});
}
