#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QString>

#include <memory>

// Inflates a compressed HTTP body ("gzip" or "deflate", told apart by its header) as it arrives,
// and stops as soon as the inflated bytes pass a bound: a few kilobytes that expand to gigabytes
// cost no more than the bound. A stream that cannot be inflated says why.
class BoundedInflater final
{
public:
    enum class Status {
        more,     // everything so far inflated; the stream goes on
        done,     // the stream ended
        tooLarge, // the inflated bytes passed the bound
        failed,   // the bytes are no valid stream; failure() says why
    };

    explicit BoundedInflater(qsizetype limit);
    ~BoundedInflater();
    BoundedInflater(const BoundedInflater &) = delete;
    BoundedInflater &operator=(const BoundedInflater &) = delete;

    // Inflates the next piece of the stream onto output(). Once the status is anything but
    // `more`, further input is ignored and the status stays.
    Status feed(QByteArrayView input);
    // What to say when the body ends: `done`, or `failed` for a stream cut short.
    Status finish();

    const QByteArray &output() const { return m_output; }
    QString failure() const { return m_failure; }

private:
    struct Stream;

    Status fail(const QString &why);

    std::unique_ptr<Stream> m_stream;
    qsizetype m_limit;
    QByteArray m_output;
    QString m_failure;
    Status m_status = Status::more;
};
