#pragma once

#include <QtCore/QByteArrayView>

// The scans of a JPEG file, counted by walking its markers without decoding anything. A
// progressive decoder makes a pass over every block of the image for each scan, so the count
// bounds the work a file can ask for; a few hundred bytes per repeated scan are otherwise enough
// to keep a decoder busy for seconds.
namespace JpegScans {

// Start-of-scan markers from the start of the file up to its end marker, found the way libjpeg
// finds them: bytes that are no marker, fill and restart markers between or inside segments are
// passed over, so every scan the decoder would decode is counted. Counting stops once it passes
// `stopAfter`. Linear in the bytes; a truncated or malformed file counts what was found.
qsizetype count(QByteArrayView bytes, qsizetype stopAfter);

// The scans an artwork file may have. libjpeg's progressive script writes 10 for colour and 6 for
// grey, and optimising encoders a few more; 64 leave several times that for unusual encoders,
// while decoding stays within a few passes of an ordinary progressive image.
constexpr qsizetype MaximumArtworkScans = 64;

} // namespace JpegScans
