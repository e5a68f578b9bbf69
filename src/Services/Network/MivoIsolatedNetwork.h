#pragma once

#include <QtCore/QByteArray>

#include <optional>

class QNetworkAccessManager;
class QNetworkRequest;
class QObject;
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

} // namespace MivoIsolatedNetwork
