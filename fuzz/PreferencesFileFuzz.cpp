// Feeds arbitrary bytes as the content of "preferences.json" to the tolerant reader that the
// store's start-up read hands them to (PreferencesFile::read is a size-capped private read
// around Preferences::recovery). Whatever it accepts must be a normalised record that saves
// and reads back unchanged, with no field repaired the second time.

#include "FuzzTarget.h"
#include "Models/Preferences.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QSet>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

using FuzzTargets::check;

struct KeyCollector
{
    QSet<QString> keys;

    void flag(QLatin1StringView key, bool Preferences::*, MissingSwitch) { keys.insert(QString(key)); }
    void number(QLatin1StringView key, double Preferences::*, double, double) { keys.insert(QString(key)); }
    void numberOrZero(QLatin1StringView key, double Preferences::*, double, double) { keys.insert(QString(key)); }
    void choice(QLatin1StringView key, QString Preferences::*, std::span<const QStringView>)
    {
        keys.insert(QString(key));
    }
    void choiceOrApplication(QLatin1StringView key, QString Preferences::*, std::span<const QStringView>)
    {
        keys.insert(QString(key));
    }
    void uuidText(QLatin1StringView key, QString Preferences::*) { keys.insert(QString(key)); }
};

const QSet<QString> &fieldKeys()
{
    static const QSet<QString> keys = [] {
        KeyCollector collector;
        visitPreferenceFields(collector);
        return collector.keys;
    }();
    return keys;
}

} // namespace

TESSARYN_FUZZ_TARGET("preferences-file")
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));

    CodedError error;
    const auto recovered = Preferences::recovery(bytes, &error);
    if (!recovered) {
        check(!error.description.isEmpty());
        return 0;
    }
    const Preferences &preferences = recovered->preferences;

    // Repaired names are field keys, ascending, without repeats.
    const QStringList &repaired = recovered->repairedFields;
    check(std::is_sorted(repaired.begin(), repaired.end()));
    check(std::adjacent_find(repaired.begin(), repaired.end()) == repaired.end());
    for (const QString &key : repaired)
        check(fieldKeys().contains(key));

    // Normalised already.
    Preferences again = preferences;
    again.normalize();
    check(again == preferences);

    // What a save writes is read back as the same record, nothing repaired.
    Json::EncodeError encodeError;
    const auto encoded = toJson(preferences, &encodeError);
    check(encoded.has_value());
    const QByteArray saved = QJsonDocument(*encoded).toJson(QJsonDocument::Indented);
    check(saved.size() <= Preferences::MaximumFileSize);
    const auto reread = Preferences::recovery(saved);
    check(reread.has_value());
    check(reread->preferences == preferences);
    check(reread->repairedFields.isEmpty());

    // The strict decoder takes every saved record too.
    Preferences strict;
    check(fromJson(*encoded, &strict));
    check(strict == preferences);
    return 0;
}
