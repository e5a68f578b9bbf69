/*
 * Finds texts that use words from a fixed list, and flattens a JSON tree into the texts to search.
 * The result of strings() can go straight into foreign(), and since each text carries its path, a
 * hit also tells where in the tree it was.
 */
#include "TestSupport/DesktopWords.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>

namespace DesktopWords {

namespace {

const QRegularExpression &table()
{
    // The match is case-sensitive and on whole words: "Focus" is found, "focus" and "Focused" are
    // not.
    static const QRegularExpression words(QStringLiteral(
        "\\b(macOS|Mac|Finder|AirDrop|AppleScript|Apple Maps|Apple Calendar|Notification Center|System Settings|"
        "NSCocoaErrorDomain|NSPOSIXErrorDomain|Spotlight|Automation|Accessibility access|Input Monitoring|"
        "Privacy & Security|Login Items|ScreenCaptureKit|CoreAudio|CoreBluetooth|DisplayServices|IOKit|Focus)\\b"));
    return words;
}

// Depth first; numbers, booleans and nulls add nothing. From the path "state", a title in the
// first event becomes "state.events[0].title: Lunch".
void collect(const QJsonValue &value, const QString &path, QStringList &out)
{
    if (value.isString()) {
        out.append(path + QStringLiteral(": ") + value.toString());
    } else if (value.isArray()) {
        const QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i)
            collect(array.at(i), path + u'[' + QString::number(i) + u']', out);
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            collect(it.value(), path + u'.' + it.key(), out);
    }
}

} // namespace

QStringList foreign(const QStringList &texts)
{
    QStringList found;
    for (const QString &text : texts) {
        if (table().match(text).hasMatch())
            found.append(text);
    }
    return found;
}

QStringList strings(const QJsonValue &value, const QString &path)
{
    QStringList out;
    collect(value, path, out);
    return out;
}

} // namespace DesktopWords
