/*
 * Turns loosely typed variant dictionaries into a RemoteResult, checking the type of each value
 * before using it so that bad input gives defaults instead of errors. fromPayload is the entry for
 * an adapter frame: it gathers the command list once and runs enabled, enabledNames and
 * playbackRates over it. Those three walk the list through forEachDictionary and share isEnabled
 * as their test of the "enabled" value. The functions keep no state, so they can be called in any
 * order.
 */
#include "Services/Media/RemoteResult.h"

#include "Services/Media/MediaRemoteKeys.h"

#include <algorithm>
#include <cmath>

namespace {

// Counts raw entries, before bad ones are dropped: 32 are still read, 33 give no rates.
constexpr qsizetype MaximumAdvertisedRates = 32;
constexpr double MaximumRate = 16;

// A missing or non-text name becomes an empty string, which matches no real command name.
QString commandName(const QVariantMap &dictionary)
{
    const QVariant name = dictionary.value(QStringLiteral("command"));
    return name.typeId() == QMetaType::QString ? name.toString() : QString();
}

bool isEnabled(const QVariantMap &dictionary)
{
    // Any nonzero number enables, so true, 1 and 0.5 do. Of the texts only "yes" in any case does;
    // the text "1" does not.
    const QVariant enabled = dictionary.value(QStringLiteral("enabled"));
    if (const auto number = remoteNumber(enabled))
        return *number != 0;
    return enabled.typeId() == QMetaType::QString && enabled.toString().toUpper() == QLatin1StringView("YES");
}

// The dictionaries of a command list; other elements are skipped.
template<class Fn> void forEachDictionary(const QVariantList &commands, Fn fn)
{
    // The callback returns false to end the walk early and true to see the next dictionary.
    for (const QVariant &element : commands) {
        if (element.typeId() == QMetaType::QVariantMap && !fn(element.toMap()))
            return;
    }
}

} // namespace

bool isRemoteBoolean(const QVariant &value) { return value.typeId() == QMetaType::Bool; }

std::optional<double> remoteNumber(const QVariant &value)
{
    // The type is tested first because QVariant would also convert text such as "2" to a number. A
    // Boolean gives 1 or 0, so callers that must refuse Booleans also ask isRemoteBoolean.
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        return value.toDouble();
    default:
        return std::nullopt;
    }
}

bool RemoteResult::enabled(const QString &command, const QVariantList &commands)
{
    bool found = false;
    forEachDictionary(commands, [&](const QVariantMap &dictionary) {
        // A disabled entry does not settle the answer: a later enabled one with the same name
        // still counts.
        found = commandName(dictionary) == command && isEnabled(dictionary);
        return !found;
    });
    return found;
}

QSet<QString> RemoteResult::enabledNames(const QVariantList &commands)
{
    QSet<QString> names;
    forEachDictionary(commands, [&](const QVariantMap &dictionary) {
        // The type is checked here instead of through commandName, whose empty result would add an
        // empty name to the set for each non-text one.
        const QVariant name = dictionary.value(QStringLiteral("command"));
        if (name.typeId() == QMetaType::QString && isEnabled(dictionary))
            names.insert(name.toString());
        return true;
    });
    return names;
}

QList<double> RemoteResult::playbackRates(const QVariantList &commands)
{
    QList<double> rates;
    forEachDictionary(commands, [&](const QVariantMap &dictionary) {
        // The first enabled rate command decides. Past this test every path ends the walk, so if
        // its options are malformed the result is empty even when a later entry is well formed.
        if (commandName(dictionary) != QLatin1StringView("ChangePlaybackRateCommand") || !isEnabled(dictionary))
            return true;
        const QVariant options = dictionary.value(QStringLiteral("options"));
        if (options.typeId() != QMetaType::QVariantMap)
            return false;
        const QVariant list = options.toMap().value(MediaRemoteKeys::supportedPlaybackRates());
        if (list.typeId() != QMetaType::QVariantList)
            return false;
        const QVariantList entries = list.toList();
        if (entries.size() > MaximumAdvertisedRates)
            return false;
        for (const QVariant &entry : entries) {
            const auto rate = remoteNumber(entry);
            // Booleans need their own test because remoteNumber reads true as 1. For example, 2,
            // true, 0.5, 2, 0, 20 leaves 0.5 and 2 after sorting.
            if (!rate || isRemoteBoolean(entry) || !std::isfinite(*rate) || *rate <= 0 || *rate > MaximumRate)
                continue;
            if (!rates.contains(*rate))
                rates.append(*rate);
        }
        return false;
    });
    std::sort(rates.begin(), rates.end());
    return rates;
}

// A value that is absent or of the wrong type leaves its field at the default. The process ID and
// the playing state are not read from a frame, so they stay unset.
RemoteResult RemoteResult::fromPayload(const QVariantMap &payload)
{
    RemoteResult result;
    const QVariant info = payload.value(QStringLiteral("info"));
    if (info.typeId() == QMetaType::QVariantMap)
        result.info = info.toMap();
    const QVariant bundle = payload.value(QStringLiteral("bundleID"));
    if (bundle.typeId() == QMetaType::QString)
        result.bundleID = bundle.toString();
    QVariantList commands;
    const QVariant list = payload.value(QStringLiteral("commands"));
    if (list.typeId() == QMetaType::QVariantList) {
        commands = list.toList();
        // Only a list made wholly of dictionaries counts.
        if (!std::all_of(commands.begin(), commands.end(),
                         [](const QVariant &element) { return element.typeId() == QMetaType::QVariantMap; }))
            commands.clear();
    }
    // With an emptied list these three give false, an empty set and no rates.
    result.supportsSeek = enabled(QStringLiteral("SeekToPlaybackPosition"), commands);
    result.enabledCommands = enabledNames(commands);
    result.supportedPlaybackSpeeds = playbackRates(commands);
    const QVariant validates = payload.value(QStringLiteral("canValidateSeekItem"));
    // Only a real Boolean counts here; the number 1 leaves it false.
    result.canValidateSeekItem = isRemoteBoolean(validates) && validates.toBool();
    const QVariant error = payload.value(QStringLiteral("error"));
    if (error.typeId() == QMetaType::QString)
        result.error = error.toString();
    result.adapter = true;
    return result;
}
