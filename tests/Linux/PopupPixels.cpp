/*
 * Compares screenshots pixel by pixel, either to bound what turned dark grey between two of them
 * or to keep shooting until they stop differing.
 */
#include "PopupPixels.h"

#include "TestSupport/App/AppProcess.h"

#include <QtCore/QElapsedTimer>

#include <chrono>
#include <cstdlib>
#include <thread>

QRect popupPixels(const QImage &before, const QImage &after, const QRect &ignored)
{
    QRect bounds;
    if (before.size() != after.size())
        return bounds;
    // One 32-bit layout for both lets the scan lines be read as QRgb and compared whole, whatever
    // format the shots came in.
    const QImage was = before.convertToFormat(QImage::Format_RGB32);
    const QImage now = after.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < now.height(); ++y) {
        const auto *wasLine = reinterpret_cast<const QRgb *>(was.constScanLine(y));
        const auto *nowLine = reinterpret_cast<const QRgb *>(now.constScanLine(y));
        for (int x = 0; x < now.width(); ++x) {
            const QRgb pixel = nowLine[x];
            if (pixel == wasLine[x] || ignored.contains(x, y))
                continue;
            const int r = qRed(pixel);
            // Nearly neutral greys only: (30, 32, 35) counts, while black fails the lower bound
            // and (30, 40, 30) the green tolerance.
            if (r >= 20 && r <= 45 && std::abs(qGreen(pixel) - r) <= 4 && std::abs(qBlue(pixel) - r) <= 6)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

QImage settledScreen(const std::function<QImage()> &shoot, int timeoutMs)
{
    QImage last = shoot();
    QElapsedTimer still;
    still.start();
    AppProcess::waitUntil(
        [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            QImage now = shoot();
            if (now != last) {
                last = now;
                // Each difference starts the second over, so the time runs from the last change
                // seen.
                still.restart();
            }
            return still.elapsed() >= 1000;
        },
        timeoutMs);
    return last;
}
