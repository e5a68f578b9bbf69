#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtNetwork/QNetworkReply>

#include <optional>

class QNetworkAccessManager;
class QNetworkRequest;
class QObject;
class QString;

// HTTP requests that carry and collect nothing between requests. One long-lived manager serves
// every request of its owner: destroying a manager waits for Qt's HTTP thread, which a busy
// transfer can hold for seconds, so managers are never made and thrown away per request. The
// manager has no cache and a cookie jar that stores nothing; each request refuses cookies, the
// cache, credential reuse, a kept-alive connection and TLS session resumption, and leaves
// redirects to the caller (which refuses them).
namespace IsolatedNetwork {

QNetworkAccessManager *makeManager(QObject *parent);
QNetworkRequest request(const QUrl &url);

// "Content-Length" as a reply states it, trimmed: digits with an optional leading plus that fit
// 64 bits unsigned; none otherwise.
std::optional<quint64> contentLength(const QByteArray &raw);

// Ends a transfer whose result is settled: the reply stops signalling the receiver and is
// deleted from the event loop, once out of its own signal handling. An explicit abort would race
// an error the network thread reports at the same moment. The pointer is cleared.
void release(QPointer<QNetworkReply> &reply, QObject *receiver);

// "localhost" or a loopback address: the only hosts plain http may reach (test stubs).
bool isLoopbackHost(const QString &host);

// The root address of an outside service: https, or http to a loopback host; a host, and no
// user, query, fragment or path beyond "/". Invalid when `base` is no such address.
QUrl serviceRoot(const QString &base);

} // namespace IsolatedNetwork
