#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <array>
#include <functional>
#include <optional>

// The output of a watch-mode media adapter as frames: the bytes it writes are split into lines,
// each line is decoded into a frame dictionary, and every frame of one item and artwork
// identifier is handed on with the artwork the adapter sent once for it. One instance reads the
// output of one run.
class MediaAdapterFrames final
{
public:
    using FrameCallback = std::function<void(QVariantMap frame)>;

    // Frame lines of this many bytes and more (newline included) end the run.
    static constexpr qsizetype OutputLimit = 24'117'249;
    static constexpr qsizetype MaximumPropertyListBytes = 16'777'216;
    static constexpr qsizetype MaximumArtworkBytes = 12'582'912;

    // Takes the next bytes of the output and hands on the frame of every line they complete, in
    // order. Returns the message that ends the run when the output breaks its rules (a line too
    // long, or one that cannot be read; the frames before it are handed on first).
    std::optional<QString> append(const char *data, qsizetype size, const FrameCallback &onFrame);

    // One frame line (without its newline) or one one-shot reply as a frame dictionary: a JSON
    // object whose values are all texts, its "snapshot" base64 of a property list dictionary.
    static std::optional<QVariantMap> payload(const QByteArray &bytes);

private:
    // An adapter may send artwork once per item and artwork identifier: every frame of that
    // identity is handed on with it, and none with artwork over the limit.
    void carryArtwork(QVariantMap &frame);

    QByteArray m_buffer;
    // Bytes before `m_consumed` are split off already; no newline lies before `m_scanned`. Both
    // keep a long line from being rescanned and moved after every read.
    qsizetype m_consumed = 0;
    qsizetype m_scanned = 0;
    // The bundle, item and artwork identifier of the last frame, and the artwork it carried.
    std::optional<std::array<QString, 3>> m_artworkIdentity;
    std::optional<QByteArray> m_artwork;
};
