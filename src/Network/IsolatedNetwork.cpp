/*
 * Sets up connections that share no state and judges what replies and settings claim. A transfer
 * takes its manager from makeManager() and its request from request(); IsolatedDownload then
 * checks the stated length with contentLength() before it accepts a body, and ends through
 * release(). The redirect and cookie rules are set on both manager and request, so neither relies
 * on the other. serviceRoot() stands apart and uses isLoopbackHost() to decide where plain http
 * may go.
 */
#include "Network/IsolatedNetwork.h"

#include <QtNetwork/QHostAddress>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkCookie>
#include <QtNetwork/QNetworkCookieJar>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#if QT_CONFIG(ssl)
#include <QtNetwork/QSslConfiguration>
#endif

#include <limits>

namespace {

class NoCookies final : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
};

} // namespace

QNetworkAccessManager *IsolatedNetwork::makeManager(QObject *parent)
{
    auto *network = new QNetworkAccessManager(parent);
    network->setCookieJar(new NoCookies(network));
    network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    return network;
}

QNetworkRequest IsolatedNetwork::request(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Nothing of one request's connection serves the next.
    request.setRawHeader("Connection", "close");
    // Asking for the body as it is also keeps Qt from inflating it unbounded; a caller that
    // accepts compression says so and inflates within its own limit.
    request.setRawHeader("Accept-Encoding", "identity");
#if QT_CONFIG(ssl)
    // This is a copy, so the options count only once it is set back on the request.
    QSslConfiguration tls = request.sslConfiguration();
    tls.setSslOption(QSsl::SslOptionDisableSessionTickets, true);
    tls.setSslOption(QSsl::SslOptionDisableSessionSharing, true);
    tls.setSslOption(QSsl::SslOptionDisableSessionPersistence, true);
    request.setSslConfiguration(tls);
#endif
    return request;
}

std::optional<quint64> IsolatedNetwork::contentLength(const QByteArray &raw)
{
    QByteArrayView text = QByteArrayView(raw).trimmed();
    // Only one plus is dropped: "+12" gives 12, while "+" alone and "++12" give none.
    if (text.startsWith('+'))
        text = text.sliced(1);
    if (text.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const quint64 digit = quint64(c - '0');
        // Tested before multiplying, because unsigned overflow would wrap to a small, plausible
        // length. With value 1844674407370955161, digit 5 still fits as the 64-bit maximum; digit
        // 6 lowers the bound to 1844674407370955160 and is refused.
        if (value > (std::numeric_limits<quint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

void IsolatedNetwork::release(QPointer<QNetworkReply> &reply, QObject *receiver)
{
    if (!reply)
        return;
    // Disconnecting comes first, since the reply lives on until the event loop deletes it and
    // could still signal.
    reply->disconnect(receiver);
    reply->deleteLater();
    reply = nullptr;
}

bool IsolatedNetwork::isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // Parses literal addresses only and looks nothing up, so any other host name gives a null
    // address and is refused.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QUrl IsolatedNetwork::serviceRoot(const QString &base)
{
    // Strict parsing rejects a malformed address instead of repairing it.
    const QUrl url(base, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment()
        || !(url.path().isEmpty() || url.path() == u"/"))
        return {};
    if (url.scheme() == u"https" || (url.scheme() == u"http" && isLoopbackHost(url.host())))
        return url;
    return {};
}
