/*
 * Cuts a byte stream into lines and turns each into a dictionary: JSON object, then base64 text,
 * then property list. append() keeps an unfinished line in its buffer between calls, and passes
 * each decoded frame through carryArtwork() before the callback gets it. Artwork memory depends on
 * frame order, so one instance must see the frames of a run in sequence.
 */
#include "Services/Media/MediaAdapterFrames.h"

#include "Platform/PropertyList.h"
#include "Services/Media/MediaRemoteKeys.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

namespace {

const QString FrameInfoKey = QStringLiteral("info");
const QString FrameBundleKey = QStringLiteral("bundleID");
// The adapter sends the framework's info dictionaries under their literal key names.
const QString FrameItemKey = MediaRemoteKeys::itemIdentifier();
const QString FrameArtworkIdentifierKey = MediaRemoteKeys::artworkIdentifier();
const QString FrameArtworkDataKey = MediaRemoteKeys::artworkData();

} // namespace

std::optional<QString> MediaAdapterFrames::append(const char *data, qsizetype size, const FrameCallback &onFrame)
{
    m_buffer.append(data, size);
    // Checked before splitting, so an adapter that never sends a newline cannot grow the buffer
    // without end.
    if (m_buffer.size() - m_consumed >= OutputLimit)
        return QStringLiteral("The system media adapter exceeded its output limit.");

    for (;;) {
        // With "abc" buffered, the search resumes at 3. After "d\ne" arrives it finds the newline
        // at 4, so 5 bytes are consumed, "e" stays and m_scanned ends at 1.
        const qsizetype newline = m_buffer.indexOf('\n', m_scanned);
        if (newline < 0) {
            m_scanned = m_buffer.size();
            break;
        }
        // The line is viewed in place, not copied, so m_buffer must not change until payload()
        // returns.
        std::optional<QVariantMap> frame = payload(
            QByteArray::fromRawData(m_buffer.constData() + m_consumed, newline - m_consumed));
        m_consumed = m_scanned = newline + 1;
        if (!frame)
            return QStringLiteral("The system media adapter returned an unreadable snapshot.");
        carryArtwork(*frame);
        onFrame(std::move(*frame));
    }
    if (m_consumed > 0) {
        m_buffer.remove(0, m_consumed);
        m_scanned -= m_consumed;
        m_consumed = 0;
    }
    return std::nullopt;
}

void MediaAdapterFrames::carryArtwork(QVariantMap &frame)
{
    const QVariant infoValue = frame.value(FrameInfoKey);
    const QVariant bundle = frame.value(FrameBundleKey);
    QVariantMap info = infoValue.toMap();
    const QVariant item = info.value(FrameItemKey);
    if (infoValue.typeId() != QMetaType::QVariantMap || bundle.typeId() != QMetaType::QString
        || item.typeId() != QMetaType::QString || item.toString().isEmpty()) {
        // Without a full identity nothing can be matched, so the memory is dropped and the frame
        // passes on unchanged.
        m_artworkIdentity.reset();
        m_artwork.reset();
        return;
    }
    const QVariant artworkID = info.value(FrameArtworkIdentifierKey);
    const std::array<QString, 3> current{bundle.toString(), item.toString(),
                                         artworkID.typeId() == QMetaType::QString ? artworkID.toString() : QString()};
    std::optional<QByteArray> candidate;
    // Item A with artwork, then A without: the second frame gets the first one's artwork. After a
    // frame of item B, A's artwork is forgotten.
    if (m_artworkIdentity == current) {
        candidate = m_artwork;
    } else {
        m_artwork.reset();
        m_artworkIdentity = current;
    }
    const QVariant data = info.value(FrameArtworkDataKey);
    // New artwork replaces the remembered one; missing or oversized data falls back to it.
    if (data.typeId() == QMetaType::QByteArray && data.toByteArray().size() <= MaximumArtworkBytes)
        m_artwork = data.toByteArray();
    else
        m_artwork = candidate;
    if (m_artwork)
        info.insert(FrameArtworkDataKey, *m_artwork);
    else
        info.remove(FrameArtworkDataKey);
    frame.insert(FrameInfoKey, info);
}

std::optional<QVariantMap> MediaAdapterFrames::payload(const QByteArray &bytes)
{
    if (bytes.size() > OutputLimit - 1)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            return std::nullopt;
    }
    const auto snapshot = object.constFind(QLatin1StringView("snapshot"));
    if (snapshot == object.constEnd())
        return std::nullopt;
    // Strict: the standard alphabet with its padding, nothing else in between.
    const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
        snapshot->toString().toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    // The line holds no raw newline, but a JSON escape can still put one into the text.
    if (!decoded || snapshot->toString().contains(QLatin1Char('\n')))
        return std::nullopt;
    // A list at this limit takes 22,369,624 base64 characters, which still fits the line limit.
    if (decoded.decoded.size() > MaximumPropertyListBytes)
        return std::nullopt;
    const std::optional<QVariant> list = PropertyList::read(decoded.decoded);
    if (!list || list->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return list->toMap();
}
