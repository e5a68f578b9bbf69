#include "Services/Weather/MivoWeatherDownload.h"

#include "Services/Network/MivoBoundedInflater.h"
#include "Services/Network/MivoIsolatedNetwork.h"

#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <QtCore/QPointer>

namespace {

QString timedOutText() { return QStringLiteral("The request timed out."); }

QString decompressionText(const QString &why)
{
    return QStringLiteral("The weather response could not be decompressed: %1.").arg(why);
}

} // namespace

MivoWeatherDownload::MivoWeatherDownload(Scheduler &scheduler, QNetworkAccessManager &network, QObject *parent)
    : QObject(parent),
      m_scheduler(scheduler),
      m_network(network)
{
}

MivoWeatherDownload::~MivoWeatherDownload()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

std::optional<quint64> MivoWeatherDownload::contentLength(const QByteArray &raw)
{
    return MivoIsolatedNetwork::contentLength(raw);
}

void MivoWeatherDownload::load(const QUrl &url, Completion done)
{
    Q_ASSERT(!m_loaded);
    m_loaded = true;
    m_done = std::move(done);
    if (m_finished)
        return;

    QNetworkRequest request = MivoIsolatedNetwork::request(url);
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("Accept-Encoding", "gzip, deflate");

    m_reply = m_network.get(request);
    // The manager buffers no more than one byte past the limit, so a huge body is refused
    // before it fills memory.
    m_reply->setReadBufferSize(MaximumBodyBytes + 1);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &MivoWeatherDownload::inspectReply);
    connect(m_reply, &QNetworkReply::readyRead, this, &MivoWeatherDownload::receiveBody);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &MivoWeatherDownload::armInactivity);
    connect(m_reply, &QNetworkReply::finished, this, &MivoWeatherDownload::complete);
    armInactivity();
    m_total = m_scheduler.after(TotalLimit, [this] { finish(Error{Error::Kind::transport, {}, timedOutText()}); });
}

void MivoWeatherDownload::cancel()
{
    finish(Error{Error::Kind::cancelled, {}, QStringLiteral("The request was cancelled.")});
}

void MivoWeatherDownload::armInactivity()
{
    if (m_finished)
        return;
    m_inactivity = m_scheduler.after(InactivityLimit, [this] {
        finish(Error{Error::Kind::transport, {}, timedOutText()});
    });
}

void MivoWeatherDownload::inspectReply()
{
    if (m_finished || m_inspected)
        return;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return; // no HTTP head yet
    m_inspected = true;
    armInactivity();

    if (m_reply->hasRawHeader("Content-Length")) {
        const auto length = contentLength(m_reply->rawHeader("Content-Length"));
        if (!length)
            return finish(Error{Error::Kind::weather, MivoWeatherFailure::invalidResponse(), {}});
        if (*length > quint64(MaximumBodyBytes))
            return finish(Error{Error::Kind::weather, MivoWeatherFailure::responseTooLarge(), {}});
    }
    const int code = status.toInt();
    if (code < 200 || code > 299)
        return finish(Error{Error::Kind::weather, MivoWeatherFailure::http(code), {}});
    const QByteArray coding = m_reply->rawHeader("Content-Encoding").trimmed().toLower();
    if (coding == "gzip" || coding == "x-gzip" || coding == "deflate")
        m_inflater = std::make_unique<MivoBoundedInflater>(MaximumBodyBytes);
    else if (!coding.isEmpty() && coding != "identity")
        return finish(Error{Error::Kind::transport, {}, decompressionText(QStringLiteral("it uses the unknown encoding ")
                                                                          + QString::fromLatin1(coding))});
    m_acceptedResponse = true;
}

void MivoWeatherDownload::receiveBody()
{
    if (m_finished || !m_acceptedResponse)
        return;
    armInactivity();
    const QByteArray chunk = m_reply->readAll();
    // The limit holds for the bytes as they arrive and, for a compressed body, for what they
    // inflate to, so a small bomb ends at the limit.
    m_received += chunk.size();
    if (m_received > MaximumBodyBytes)
        return finish(Error{Error::Kind::weather, MivoWeatherFailure::responseTooLarge(), {}});
    if (!m_inflater) {
        m_body.append(chunk);
        return;
    }
    switch (m_inflater->feed(chunk)) {
    case MivoBoundedInflater::Status::tooLarge:
        return finish(Error{Error::Kind::weather, MivoWeatherFailure::responseTooLarge(), {}});
    case MivoBoundedInflater::Status::failed:
        return finish(Error{Error::Kind::transport, {}, decompressionText(m_inflater->failure())});
    case MivoBoundedInflater::Status::more:
    case MivoBoundedInflater::Status::done:
        break;
    }
}

void MivoWeatherDownload::complete()
{
    if (m_finished)
        return;
    // A reply that ends with its head still unread is inspected now.
    inspectReply();
    if (m_finished)
        return;
    receiveBody();
    if (m_finished)
        return;
    // Status errors were answered by inspectReply(); what is left is the transport's own.
    if (m_reply->error() != QNetworkReply::NoError) {
        QString description = m_reply->errorString();
        if (!description.endsWith(u'.'))
            description += u'.';
        return finish(Error{Error::Kind::transport, {}, description});
    }
    if (!m_acceptedResponse)
        return finish(Error{Error::Kind::weather, MivoWeatherFailure::invalidResponse(), {}});
    if (m_inflater) {
        if (m_inflater->finish() == MivoBoundedInflater::Status::failed)
            return finish(Error{Error::Kind::transport, {}, decompressionText(m_inflater->failure())});
        m_body = m_inflater->output();
    }
    auto decoded = MivoWeatherResponse::decode(m_body);
    if (auto *failure = std::get_if<MivoWeatherResponse::DecodeError>(&decoded))
        return finish(Error{Error::Kind::decoding, {}, failure->message});
    finish(std::get<MivoWeatherResponse>(std::move(decoded)));
}

void MivoWeatherDownload::finish(Result result)
{
    if (m_finished)
        return;
    m_finished = true;
    m_body.clear();
    m_inflater.reset();
    m_inactivity.cancel();
    m_total.cancel();
    // Our own end must not come back as a result.
    MivoIsolatedNetwork::release(m_reply, this);
    // Delivered from the event loop, so a result found inside load() or a signal of the reply
    // never runs the caller's code inside those calls.
    QPointer<MivoWeatherDownload> self(this);
    m_scheduler.post([self, result = std::move(result)]() mutable {
        if (!self)
            return;
        Completion done = std::move(self->m_done);
        self->deleteLater();
        if (done)
            done(std::move(result));
    });
}
