#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QtEndian>

#include <array>
#include <cstdint>

// Ancillary chunks put into a PNG as a hostile cover carries them: each chunk framed with its
// length and a correct checksum, so a reader takes it in as it would a genuine one.
// Header only: for test programs that link Qt Core.
namespace PngChunks {

inline quint32 crc(QByteArrayView bytes)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (const char byte : bytes)
        c = table[(c ^ quint8(byte)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

inline QByteArray bigEndian(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// One chunk: `type` is its four letters.
inline QByteArray chunk(const char (&type)[5], const QByteArray &data)
{
    const QByteArray typed = QByteArray(type, 4) + data;
    return bigEndian(quint32(data.size())) + typed + bigEndian(crc(typed));
}

// A zlib stream that inflates to `size` zero bytes: about a thousandth of that on disk.
inline QByteArray zeros(qsizetype size) { return qCompress(QByteArray(size, '\0'), 9).mid(4); }

// `png` with `chunks` placed right after its header chunk, before any image data.
inline QByteArray afterHeader(QByteArray png, const QByteArray &chunks)
{
    // The signature (8 bytes) and the header chunk (4 + 4 + 13 + 4).
    constexpr qsizetype end = 8 + 25;
    if (png.size() < end || png.mid(12, 4) != QByteArrayView("IHDR"))
        return {};
    return png.insert(end, chunks);
}

} // namespace PngChunks
