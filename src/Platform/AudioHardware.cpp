/*
 * Turns one property of an audio object into text: the selector picks the typed reader, and the
 * status it returns comes first, ahead of whatever value it delivered.
 */
#include "Platform/AudioHardware.h"

#include <limits>

QString AudioHardware::answer(AudioObjectId object, const Address &address) const
{
    switch (address.selector) {
    case Selector::devices: {
        QList<AudioObjectId> ids;
        const AudioStatus status = readObjectList(object, address, std::numeric_limits<quint32>::max(), &ids);
        // Ids 12 and 34 with status 0 give "0,12,34"; an empty list leaves the bare status.
        QString text = QString::number(status);
        for (AudioObjectId id : std::as_const(ids))
            text += u',' + QString::number(id);
        return text;
    }
    case Selector::name:
    case Selector::uid: {
        std::optional<QString> text;
        const AudioStatus status = readText(object, address, &text);
        // Missing and empty text give the same answer: the status and a colon.
        return QString::number(status) + u':' + text.value_or(QString());
    }
    case Selector::volumeScalar: {
        float level = 0;
        const AudioStatus status = readFloat32(object, address, &level);
        return QStringLiteral("%1:%2").arg(status).arg(double(level));
    }
    case Selector::streamConfiguration: {
        QList<quint32> channels;
        const AudioStatus status = readStreamChannels(object, address, &channels);
        QString text = QString::number(status) + u':';
        // Counts 2 and 6 with status 0 give "0:2,6,", comma last.
        for (quint32 count : std::as_const(channels))
            text += QString::number(count) + u',';
        return text;
    }
    default: {
        // Remains 0 in the answer if the reader stores nothing.
        quint32 value = 0;
        const AudioStatus status = readUInt32(object, address, &value);
        return QStringLiteral("%1:%2").arg(status).arg(value);
    }
    }
}
