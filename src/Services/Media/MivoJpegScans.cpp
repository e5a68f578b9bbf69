#include "Services/Media/MivoJpegScans.h"

#include <cstring>

namespace {

constexpr unsigned char JpegMarkerByte = 0xFF;
constexpr unsigned char JpegStartOfScan = 0xDA;
constexpr unsigned char JpegEndOfImage = 0xD9;

// Markers that stand alone, without a length: the restart markers and TEM.
bool jpegMarkerStandsAlone(unsigned char code) { return (code >= 0xD0 && code <= 0xD7) || code == 0x01; }

} // namespace

qsizetype MivoJpegScans::count(QByteArrayView bytes, qsizetype stopAfter)
{
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype size = bytes.size();
    qsizetype scans = 0;
    // After the start-of-image marker.
    qsizetype at = 2;
    while (at < size) {
        // Each marker begins with 0xFF; any run of fill bytes before its code belongs to it.
        if (data[at] != JpegMarkerByte)
            return scans;
        while (at < size && data[at] == JpegMarkerByte)
            ++at;
        if (at >= size)
            return scans;
        const unsigned char code = data[at++];
        if (code == JpegEndOfImage)
            return scans;
        if (jpegMarkerStandsAlone(code))
            continue;
        if (size - at < 2)
            return scans;
        const qsizetype length = (qsizetype(data[at]) << 8) | data[at + 1];
        if (length < 2)
            return scans;
        at += length;
        if (code != JpegStartOfScan)
            continue;
        if (++scans > stopAfter)
            return scans;
        // The scan's coded data runs to the next marker: a 0xFF followed by neither a stuffed zero
        // nor a restart marker.
        while (at < size) {
            const void *found = std::memchr(data + at, JpegMarkerByte, size_t(size - at));
            if (!found)
                return scans;
            at = static_cast<const unsigned char *>(found) - data;
            if (at + 1 >= size)
                return scans;
            const unsigned char next = data[at + 1];
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
                at += 2;
                continue;
            }
            if (next == JpegMarkerByte) {
                // Fill before a marker.
                ++at;
                continue;
            }
            break;
        }
    }
    return scans;
}
