#include "Services/Media/JpegScans.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr unsigned char JpegMarkerByte = 0xFF;
constexpr unsigned char JpegStartOfImage = 0xD8;
constexpr unsigned char JpegEndOfImage = 0xD9;
constexpr unsigned char JpegStartOfScan = 0xDA;
constexpr unsigned char JpegFirstFrameMarker = 0xC0;

// Markers without a length: the restart markers and TEM, which libjpeg passes over, and the codes
// below the frame markers, which it refuses between segments but drops inside a scan with
// restarts. Either way nothing of theirs hides what follows.
bool jpegMarkerStandsAlone(unsigned char code) { return (code >= 0xD0 && code <= 0xD7) || code < JpegFirstFrameMarker; }

} // namespace

qsizetype JpegScans::count(QByteArrayView bytes, qsizetype stopAfter)
{
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype size = bytes.size();
    qsizetype scans = 0;
    // After the start-of-image marker.
    qsizetype at = 2;
    while (at < size) {
        // The next marker as libjpeg finds it, between segments and inside a scan's coded data
        // alike: every byte up to a 0xFF is passed over, a run of 0xFF is fill, and a zero after
        // it is a stuffed data byte rather than a marker.
        const void *found = std::memchr(data + at, JpegMarkerByte, size_t(size - at));
        if (!found)
            return scans;
        at = static_cast<const unsigned char *>(found) - data + 1;
        while (at < size && data[at] == JpegMarkerByte)
            ++at;
        if (at >= size)
            return scans;
        const unsigned char code = data[at++];
        if (code == 0x00 || jpegMarkerStandsAlone(code))
            continue;
        // libjpeg stops at the end marker and refuses a second start.
        if (code == JpegEndOfImage || code == JpegStartOfImage)
            return scans;
        if (size - at < 2)
            return scans;
        // A segment is passed over by its length; libjpeg reads on right after a length below
        // its own two bytes.
        const qsizetype length = (qsizetype(data[at]) << 8) | data[at + 1];
        at += std::max<qsizetype>(length, 2);
        if (code == JpegStartOfScan && ++scans > stopAfter)
            return scans;
    }
    return scans;
}
