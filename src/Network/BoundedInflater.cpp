#include "Network/BoundedInflater.h"

#include <array>
#include <zlib.h>

struct BoundedInflater::Stream
{
    z_stream z{};
    bool open = false;
};

BoundedInflater::BoundedInflater(qsizetype limit) : m_stream(std::make_unique<Stream>()), m_limit(limit)
{
    // 15 window bits plus 32: the stream's own header says whether it is gzip or zlib.
    if (inflateInit2(&m_stream->z, 15 + 32) == Z_OK)
        m_stream->open = true;
    else
        fail(QStringLiteral("the decompressor could not be started"));
}

BoundedInflater::~BoundedInflater()
{
    if (m_stream->open)
        inflateEnd(&m_stream->z);
}

BoundedInflater::Status BoundedInflater::fail(const QString &why)
{
    m_failure = why;
    m_status = Status::failed;
    return m_status;
}

BoundedInflater::Status BoundedInflater::feed(QByteArrayView input)
{
    if (m_status != Status::more || input.isEmpty())
        return m_status;
    z_stream &z = m_stream->z;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.data()));
    z.avail_in = uInt(input.size());
    std::array<char, 16384> piece{};
    do {
        z.next_out = reinterpret_cast<Bytef *>(piece.data());
        z.avail_out = uInt(piece.size());
        const int result = inflate(&z, Z_NO_FLUSH);
        const qsizetype produced = qsizetype(piece.size()) - qsizetype(z.avail_out);
        // One piece past the bound at most is ever held.
        if (produced > m_limit - m_output.size()) {
            m_status = Status::tooLarge;
            return m_status;
        }
        m_output.append(piece.data(), produced);
        if (result == Z_STREAM_END) {
            m_status = Status::done;
            return m_status;
        }
        // No progress without more input.
        if (result == Z_BUF_ERROR)
            break;
        if (result != Z_OK)
            return fail(z.msg ? QString::fromLatin1(z.msg) : QStringLiteral("zlib error %1").arg(result));
        // A full piece may leave more output behind even when all input is taken.
    } while (z.avail_in > 0 || z.avail_out == 0);
    return m_status;
}

BoundedInflater::Status BoundedInflater::finish()
{
    if (m_status == Status::more)
        return fail(QStringLiteral("the compressed data ended early"));
    return m_status;
}
