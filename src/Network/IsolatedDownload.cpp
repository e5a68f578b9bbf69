#include "Network/IsolatedDownload.h"

#include "Network/BoundedInflater.h"
#include "Network/IsolatedNetwork.h"

#include <QtNetwork/QNetworkAccessManager>

IsolatedDownload::IsolatedDownload(Scheduler &scheduler, QNetworkAccessManager &network, Limits limits, QObject *parent)
    : QObject(parent),
      m_scheduler(scheduler),
      m_network(network),
      m_limits(limits)
{
}

IsolatedDownload::~IsolatedDownload()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

void IsolatedDownload::load(QNetworkRequest request, Completion done)
{
    Q_ASSERT(!m_loaded);
    m_loaded = true;
    m_done = std::move(done);
    if (m_finished)
        return;

    request.setRawHeader("Accept-Encoding", "gzip, deflate");
    m_reply = m_network.get(request);
    // The manager buffers no more than one byte past the limit, so a huge body is refused
    // before it fills memory.
    m_reply->setReadBufferSize(m_limits.maximumBodyBytes + 1);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &IsolatedDownload::inspectReply);
    connect(m_reply, &QNetworkReply::readyRead, this, &IsolatedDownload::receiveBody);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &IsolatedDownload::armInactivity);
    connect(m_reply, &QNetworkReply::finished, this, &IsolatedDownload::complete);
    armInactivity();
    m_total = m_scheduler.after(m_limits.total, [this] { fail(Failure::Kind::timedOut); });
}

void IsolatedDownload::cancel() { fail(Failure::Kind::cancelled); }

void IsolatedDownload::armInactivity()
{
    if (m_finished)
        return;
    m_inactivity = m_scheduler.after(m_limits.inactivity, [this] { fail(Failure::Kind::timedOut); });
}

void IsolatedDownload::inspectReply()
{
    if (m_finished || m_inspected)
        return;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return; // no HTTP head yet
    m_inspected = true;
    armInactivity();

    if (m_reply->hasRawHeader("Content-Length")) {
        const auto length = IsolatedNetwork::contentLength(m_reply->rawHeader("Content-Length"));
        if (!length)
            return fail(Failure::Kind::invalidResponse);
        if (*length > quint64(m_limits.maximumBodyBytes))
            return fail(Failure::Kind::tooLarge);
    }
    const int code = status.toInt();
    if (code < 200 || code > 299) {
        if (!m_limits.keepErrorBodies)
            return fail(Failure::Kind::status, {}, code);
        m_refusal = code;
    }
    const QByteArray coding = m_reply->rawHeader("Content-Encoding").trimmed().toLower();
    if (coding == "gzip" || coding == "x-gzip" || coding == "deflate")
        m_inflater = std::make_unique<BoundedInflater>(m_limits.maximumBodyBytes);
    else if (!coding.isEmpty() && coding != "identity")
        return fail(Failure::Kind::undecodable,
                    QStringLiteral("it uses the unknown encoding ") + QString::fromLatin1(coding));
    m_acceptedResponse = true;
}

void IsolatedDownload::receiveBody()
{
    if (m_finished || !m_acceptedResponse)
        return;
    armInactivity();
    const QByteArray chunk = m_reply->readAll();
    // The limit holds for the bytes as they arrive and, for a compressed body, for what they
    // inflate to, so a small bomb ends at the limit.
    m_received += chunk.size();
    if (m_received > m_limits.maximumBodyBytes)
        return fail(Failure::Kind::tooLarge);
    if (!m_inflater) {
        m_body.append(chunk);
        return;
    }
    switch (m_inflater->feed(chunk)) {
    case BoundedInflater::Status::tooLarge:
        return fail(Failure::Kind::tooLarge);
    case BoundedInflater::Status::failed:
        return fail(Failure::Kind::undecodable, m_inflater->failure());
    case BoundedInflater::Status::more:
    case BoundedInflater::Status::done:
        break;
    }
}

void IsolatedDownload::complete()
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
    // Status errors were answered by inspectReply(), or are answered below with the refusal's
    // body; what is left is the transport's own.
    const QNetworkReply::NetworkError error = m_reply->error();
    // The errors Qt names HTTP statuses by; a broken transfer is none of them.
    const bool statusError = m_refusal != 0
        && ((error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
            || error == QNetworkReply::ProtocolInvalidOperationError
            || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError));
    if (error != QNetworkReply::NoError && !statusError) {
        QString description = m_reply->errorString();
        if (!description.endsWith(u'.'))
            description += u'.';
        return fail(Failure::Kind::transport, description);
    }
    if (!m_acceptedResponse)
        return fail(Failure::Kind::invalidResponse);
    if (m_inflater) {
        if (m_inflater->finish() == BoundedInflater::Status::failed)
            return fail(Failure::Kind::undecodable, m_inflater->failure());
        m_body = m_inflater->output();
    }
    QByteArray body = std::move(m_body);
    if (m_refusal != 0)
        return finish(Failure{Failure::Kind::status, m_refusal, {}, std::move(body)});
    finish(std::move(body));
}

void IsolatedDownload::fail(Failure::Kind kind, QString description, int status)
{
    finish(Failure{kind, status, std::move(description), {}});
}

void IsolatedDownload::finish(Result result)
{
    if (m_finished)
        return;
    m_finished = true;
    m_body.clear();
    m_inflater.reset();
    m_inactivity.cancel();
    m_total.cancel();
    // Our own end must not come back as a result.
    IsolatedNetwork::release(m_reply, this);
    // Delivered from the event loop, so a result found inside load() or a signal of the reply
    // never runs the caller's code inside those calls.
    QPointer<IsolatedDownload> self(this);
    m_scheduler.post([self, result = std::move(result)]() mutable {
        if (!self)
            return;
        Completion done = std::move(self->m_done);
        self->deleteLater();
        if (done)
            done(std::move(result));
    });
}
