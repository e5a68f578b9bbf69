#pragma once

#include "Models/ActivityModels.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QUuid>

#include <optional>

// The saved tray's bytes, each entry's JSON kept from the last save while the entry is unchanged,
// so that a save encodes only the entries that changed. The bytes are those of the compact JSON
// array of the entries.
class TraySavedForm final
{
public:
    // None when an entry has no JSON form.
    std::optional<QByteArray> encode(const QList<TrayFile> &files);

    // Each entry's JSON, made away from a save (any thread may call it); empty for an entry
    // without a JSON form.
    static QList<QByteArray> encodeEach(const QList<TrayFile> &files);
    // Keeps such forms for the next save, which uses those of entries that did not change since.
    void remember(const QList<TrayFile> &files, const QList<QByteArray> &encoded);

private:
    static std::optional<QByteArray> encodeEntry(const TrayFile &file);

    struct Encoded
    {
        TrayFile file;
        QByteArray bytes;
    };
    QHash<QUuid, Encoded> m_entries;
};
