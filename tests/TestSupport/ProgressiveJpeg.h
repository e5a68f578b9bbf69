#pragma once

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtCore/QSize>
#include <QtGui/QImage>
#include <QtGui/QImageWriter>

// A progressive JPEG of a colour gradient (or one flat colour) as libjpeg writes one (its
// standard script of ten scans), with its last scan written `repeats` more times before the end
// marker, as a hostile file does: each repeat makes a decoder pass over every block of the image
// again, and for a flat colour it is a few dozen bytes. `between` goes before each repeat: bytes
// that libjpeg passes over between segments. Empty when it could not be written.
// Header only: for test programs that link Qt Gui.
inline QByteArray progressiveJpeg(QSize size, int repeats = 0, bool flat = false, const QByteArray &between = {})
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = flat ? qRgb(40, 90, 160) : qRgb(x * 255 / size.width(), y * 255 / size.height(), 128);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    if (!writer.write(image) || !bytes.endsWith("\xff\xd9"))
        return {};
    // Inside coded data every 0xFF is followed by a stuffed zero, so this is the last scan's marker.
    const qsizetype last = bytes.lastIndexOf(QByteArrayView("\xff\xda", 2));
    const QByteArray scan = bytes.mid(last, bytes.size() - 2 - last);
    bytes.chop(2);
    bytes += QByteArray(between + scan).repeated(repeats) + QByteArray("\xff\xd9");
    return bytes;
}
