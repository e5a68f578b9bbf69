// Feeds arbitrary bytes to the JSON decoders of the value records. The first byte chooses the
// record ('a' the file tray, 'b' the timer, ... in the order of Kinds below; any byte chooses
// one), the rest is the JSON text. Each record is read as the activity controller reads its private files (one
// JSON document, an array or an object at the top, decoded by Json); the file tray goes
// through the controller itself, from a file in a temporary data directory.
//
// What a decoder accepts must encode, and the encoded bytes must decode to a record that encodes
// to the same bytes, so a record that was read can be saved and read again at the next launch.

#include "Base/Clock.h"
#include "FuzzSupport.h"
#include "FuzzTarget.h"
#include "Models/ActivityModels.h"
#include "Models/DisplaySelection.h"
#include "Models/HUD.h"
#include "Models/MediaState.h"
#include "Models/Preferences.h"
#include "Models/SystemState.h"
#include "Models/TravelState.h"
#include "Models/WeatherState.h"
#include "Services/Activities/ActivityController.h"
#include "Services/Activities/ActivityNotifications.h"
#include "Services/Activities/ActivityTray.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QSet>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace {

using FuzzTargets::check;

// The controller's load(): one document, its array or object decoded as a value of T.
template<class T> std::optional<T> decodeFile(const QByteArray &bytes)
{
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parse);
    if (parse.error != QJsonParseError::NoError)
        return std::nullopt;
    const QJsonValue root = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    T value{};
    Json::DecodeError error;
    if (!Json::decodeValue(root, &value, &error))
        return std::nullopt;
    return value;
}

// The controller's save(): the bytes of the value's JSON form.
template<class T> QByteArray saved(const T &value)
{
    QJsonValue encoded;
    check(Json::encodeValue(value, &encoded));
    check(encoded.isArray() || encoded.isObject());
    return encoded.isArray() ? QJsonDocument(encoded.toArray()).toJson(QJsonDocument::Compact)
                             : QJsonDocument(encoded.toObject()).toJson(QJsonDocument::Compact);
}

// A record that was read saves, the next launch reads the saved bytes back, and saving that
// writes the same bytes: nothing read is lost or changed by a save. Compared as bytes, since
// QUrl compares its own spellings ("a##" reads back as "a#%23": the same address, unequal).
template<class T> void checkRoundTrip(const T &value)
{
    const QByteArray bytes = saved(value);
    const std::optional<T> reread = decodeFile<T>(bytes);
    check(reread.has_value());
    check(saved(*reread) == bytes);
}

template<class T> std::optional<T> decodeAndCheck(const QByteArray &bytes)
{
    auto value = decodeFile<T>(bytes);
    if (value)
        checkRoundTrip(*value);
    return value;
}

using FuzzSupport::FixedClock;
using FuzzSupport::IdleScheduler;

void fuzzTray(const QByteArray &bytes)
{
    // A new file each time, since ext4 flushes a file that was truncated and written again when
    // it is closed.
    const QString directory = FuzzSupport::scratchDirectory();
    FuzzSupport::writeFile(directory + u'/' + ActivityTray::trayFileName(), bytes);

    FixedClock clock;
    IdleScheduler scheduler;
    ActivityController activities(clock, scheduler, Platform{}, BundleInfo{}, directory);
    activities.loadIfNeeded();
    const QList<TrayFile> &files = activities.tray().files();

    // Only file locations, each id once, within capacity.
    check(files.size() <= ActivityTray::MaximumTrayFiles);
    QSet<QUuid> ids;
    for (const TrayFile &file : files) {
        check(file.url.scheme() == QLatin1StringView("file"));
        check(!ids.contains(file.id));
        ids.insert(file.id);
        (void)lastPathComponent(file.url);
    }
    checkRoundTrip(files);

    // The whole file is kept when it decodes and every entry is usable (entries without an id
    // get a new one each time they are read); anything else is reported and marked, so that the
    // original is copied aside before a save replaces it.
    const auto decoded = decodeAndCheck<QList<TrayFile>>(bytes);
    const bool whole = decoded && decoded->size() == files.size();
    check(whole == !activities.lastError().has_value());
    check(whole == activities.damagedPersistenceFiles().isEmpty());
    if (!decoded || decoded->size() > ActivityTray::MaximumTrayFiles)
        check(files.isEmpty());
}

void fuzzTimer(const QByteArray &bytes)
{
    const auto timer = decodeAndCheck<TimerState>(bytes);
    if (!timer)
        return;
    const QDateTime instants[] = {
        QDateTime::fromMSecsSinceEpoch(0, Qt::UTC),
        QDateTime::fromMSecsSinceEpoch(1'767'225'600'000, Qt::UTC),
        timer->endsAt.value_or(QDateTime()),
        QDateTime(),
    };
    for (const QDateTime &at : instants) {
        const double left = timer->remainingAt(at);
        check(std::isfinite(left) && left >= 0);
        check(left <= std::max(timer->duration, 0.0) || !std::isfinite(timer->duration));
        const TimerState snapshot = timer->snapshot(at);
        check(snapshot.remaining == left);
    }
}

void fuzzNotifications(const QByteArray &bytes)
{
    if (const auto list = decodeAndCheck<QList<Notification>>(bytes)) {
        FixedClock clock;
        IdleScheduler scheduler;
        ActivityController activities(clock, scheduler, Platform{}, BundleInfo{}, QString());
        activities.notifications().setQueue(*list);
        check(activities.notifications().queue() == *list);
    }
    (void)decodeAndCheck<Notification>(bytes);
}

void fuzzWeather(const QByteArray &bytes)
{
    if (const auto weather = decodeAndCheck<WeatherState>(bytes))
        check(!weather->temperatureText().isEmpty());
}

void fuzzPreferences(const QByteArray &bytes)
{
    // The strict decoder does not normalise; recovery is fuzzed by fuzz_preferences_file.
    if (auto preferences = decodeAndCheck<Preferences>(bytes)) {
        preferences->normalize();
        Json::EncodeError error;
        check(toJson(*preferences, &error).has_value());
        for (const HUDKind kind : HUDKindAllCases) {
            check(std::isfinite(preferences->duration(kind)));
            (void)preferences->speed(kind);
        }
    }
}

template<class T> void fuzzRecord(const QByteArray &bytes) { (void)decodeAndCheck<T>(bytes); }

using Fuzz = void (*)(const QByteArray &);

// Chosen by the first byte: 'a' is the first, 'b' the second, and so on round.
const Fuzz Kinds[] = {
    fuzzTray,
    fuzzTimer,
    fuzzNotifications,
    fuzzRecord<QList<CalendarEvent>>,
    fuzzRecord<MediaState>,
    fuzzRecord<SystemState>,
    fuzzRecord<TravelState>,
    fuzzWeather,
    fuzzRecord<HUD>,
    fuzzRecord<DisplaySelection>,
    fuzzPreferences,
};

} // namespace

TESSARYN_FUZZ_TARGET("records")
{
    if (size == 0)
        return 0;
    const auto kind = static_cast<uint8_t>(data[0] - 'a') % std::size(Kinds);
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
    Kinds[kind](bytes);
    return 0;
}
