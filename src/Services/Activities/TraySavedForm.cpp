/*
 * Encodes the tray as one compact JSON array, joined from the bytes of single entries. m_entries
 * carries those bytes from one encode() to the next, and remember() can fill it beforehand with
 * what encodeEach() made elsewhere.
 */
#include "Services/Activities/TraySavedForm.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

std::optional<QByteArray> TraySavedForm::encode(const QList<TrayFile> &files)
{
    QHash<QUuid, Encoded> kept;
    kept.reserve(files.size());
    QByteArray bytes;
    bytes.append('[');
    for (const TrayFile &file : files) {
        const auto known = m_entries.constFind(file.id);
        QByteArray entry;
        // A matching id is not enough: an entry whose other fields changed is encoded again.
        if (known != m_entries.cend() && known->file == file) {
            entry = known->bytes;
        } else if (std::optional<QByteArray> encoded = encodeEntry(file)) {
            entry = std::move(*encoded);
        } else {
            // Leaves before m_entries is replaced, so the earlier forms survive a failure.
            return std::nullopt;
        }
        // A size of 1 is the bracket alone, so the first entry gets no comma.
        if (bytes.size() > 1)
            bytes.append(',');
        bytes.append(entry);
        kept.insert(file.id, {file, std::move(entry)});
    }
    bytes.append(']');
    // Forms of entries no longer in the list are dropped here.
    m_entries = std::move(kept);
    return bytes;
}

std::optional<QByteArray> TraySavedForm::encodeEntry(const TrayFile &file)
{
    const std::optional<QJsonObject> object = toJson(file);
    if (!object)
        return std::nullopt;
    return QJsonDocument(*object).toJson(QJsonDocument::Compact);
}

QList<QByteArray> TraySavedForm::encodeEach(const QList<TrayFile> &files)
{
    QList<QByteArray> encoded;
    encoded.reserve(files.size());
    for (const TrayFile &file : files)
        encoded.append(encodeEntry(file).value_or(QByteArray()));
    return encoded;
}

void TraySavedForm::remember(const QList<TrayFile> &files, const QList<QByteArray> &encoded)
{
    for (qsizetype i = 0; i < files.size() && i < encoded.size(); ++i) {
        if (!encoded.at(i).isEmpty())
            m_entries.insert(files.at(i).id, {files.at(i), encoded.at(i)});
    }
}
