#pragma once

#include <QtCore/QByteArray>

#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QObject;
class QString;
class QUrl;

// Single-use HTTP requests that carry and collect nothing between requests: a manager of their
// own with a cookie jar that stores nothing, no cache, no credential reuse, and redirects left
// to the caller (which refuses them).
namespace MivoIsolatedNetwork {

QNetworkAccessManager *makeManager(QObject *parent);
QNetworkRequest request(const QUrl &url);

// "Content-Length" as a reply states it, trimmed: digits with an optional leading plus that fit
// 64 bits unsigned; none otherwise.
std::optional<quint64> contentLength(const QByteArray &raw);

// Ends a transfer whose result is settled: the reply stops signalling the receiver and is
// deleted from the event loop, once out of its own signal handling. An explicit abort would race
// an error the network thread reports at the same moment. The pointer is cleared.
void release(QNetworkReply *&reply, QObject *receiver);

// "localhost" or a loopback address: the only hosts plain http may reach (test stubs).
bool isLoopbackHost(const QString &host);

} // namespace MivoIsolatedNetwork
