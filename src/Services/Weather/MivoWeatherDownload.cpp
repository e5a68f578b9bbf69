/*
 * Turns one isolated download into a weather result. load() stores the callback and hands the
 * request on; the outcome comes back through deliver(), which takes the callback, schedules the
 * object's deletion and reports either a decoded forecast or an Error. An instance therefore
 * serves a single load().
 */
#include "Services/Weather/MivoWeatherDownload.h"

#include "Network/MivoIsolatedNetwork.h"

#include <QtNetwork/QNetworkRequest>

MivoWeatherDownload::MivoWeatherDownload(Scheduler &scheduler, QNetworkAccessManager &network, QObject *parent)
    : QObject(parent),
      m_download(new MivoIsolatedDownload(scheduler, network, {MaximumBodyBytes, InactivityLimit, TotalLimit}, this))
{
}

MivoWeatherDownload::~MivoWeatherDownload() = default;

std::optional<quint64> MivoWeatherDownload::contentLength(const QByteArray &raw)
{
    return MivoIsolatedNetwork::contentLength(raw);
}

void MivoWeatherDownload::load(const QUrl &url, Completion done)
{
    m_done = std::move(done);
    QNetworkRequest request = MivoIsolatedNetwork::request(url);
    request.setRawHeader("Accept", "application/json");
    // The answer may come after this object is destroyed; the guarded pointer is then null and the
    // result is dropped.
    QPointer<MivoWeatherDownload> self(this);
    m_download->load(std::move(request), [self](MivoIsolatedDownload::Result result) {
        if (self)
            self->deliver(std::move(result));
    });
}

void MivoWeatherDownload::cancel()
{
    if (m_download)
        m_download->cancel();
}

void MivoWeatherDownload::deliver(MivoIsolatedDownload::Result result)
{
    // Already on the event loop: the download never answers inside load() or cancel().
    const Completion done = std::move(m_done);
    // Scheduled before the first return, so each path frees the object, even one without a
    // callback. Deletion waits for the event loop, so the object still exists while the callback
    // runs.
    deleteLater();
    if (!done)
        return;
    if (auto *body = std::get_if<QByteArray>(&result)) {
        auto decoded = MivoWeatherResponse::decode(*body);
        if (auto *failure = std::get_if<MivoWeatherResponse::DecodeError>(&decoded))
            return done(Error{Error::Kind::decoding, {}, failure->message});
        return done(std::get<MivoWeatherResponse>(std::move(decoded)));
    }
    using Kind = MivoIsolatedDownload::Failure::Kind;
    // std::get throws on the wrong alternative, so this relies on a result being either a body or
    // a Failure.
    const auto &failure = std::get<MivoIsolatedDownload::Failure>(result);
    switch (failure.kind) {
    case Kind::invalidResponse:
        return done(Error{Error::Kind::weather, MivoWeatherFailure::invalidResponse(), {}});
    case Kind::tooLarge:
        return done(Error{Error::Kind::weather, MivoWeatherFailure::responseTooLarge(), {}});
    case Kind::status:
        return done(Error{Error::Kind::weather, MivoWeatherFailure::http(failure.status), {}});
    case Kind::undecodable:
        return done(
            Error{Error::Kind::transport,
                  {},
                  QStringLiteral("The weather response could not be decompressed: %1.").arg(failure.description)});
    case Kind::transport:
        return done(Error{Error::Kind::transport, {}, failure.description});
    case Kind::timedOut:
        return done(Error{Error::Kind::transport, {}, QStringLiteral("The request timed out.")});
    // A cancellation is reported as well, by the call after the switch; the receiver decides
    // whether to ignore it.
    case Kind::cancelled:
        break;
    }
    done(Error{Error::Kind::cancelled, {}, QStringLiteral("The request was cancelled.")});
}
