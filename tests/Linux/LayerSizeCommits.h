#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QStringList>

// What a client's protocol log (WAYLAND_DEBUG=client, as libwayland writes it) shows of the sizes
// it gives its layer surfaces. A size committed without a buffer while the surface shows a frame
// has the compositor place the old frame where the new one goes; that is sound only where no frame
// can follow: before the surface's first buffer, and while the compositor has not answered the
// last frame asked for (it shows none of the surface's new frames, and Qt draws none meanwhile).
struct LayerSizeCommits
{
    // New sizes committed while the surface showed a frame.
    int sizesWhileShown = 0;
    // The commits (their log lines) that carried a new size without a buffer although the
    // compositor had answered every frame asked for.
    QStringList alone;

    static LayerSizeCommits read(const QByteArray &log);
};
