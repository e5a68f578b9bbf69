/*
 * Plays the part of the now-playing framework and of the player behind it, with one Configuration
 * as the state of both. Queries check which entries that configuration offers, copy the answer out
 * of it and deliver the copy later through the scheduler. Commands edit a copy of the
 * configuration and hand it to setConfiguration, which compares old and new, queues the matching
 * framework notifications and emits playerChanged. Info is stored under symbolic key names and
 * translated to the configured real keys on its way out. Scenario input takes the same route
 * through setConfiguration.
 */
#include "Platform/Simulated/SimulatedNowPlaying.h"

#include "Base/Scheduler.h"
#include "Platform/Simulated/SimulationScenario.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QPointer>

#include <chrono>
#include <cmath>

namespace {

// The framework's command numbers this player acts on.
constexpr qint32 TogglePlayPause = 2;
constexpr qint32 ChangePlaybackRate = 19;

// Gives the symbolic name under which the stored info keeps a field; the real key is put in its
// place only for callers, by translated.
QString infoName(const char *suffix) { return SimulatedNowPlaying::infoPrefix() + QLatin1StringView(suffix); }

// The four notification names, in the framework's order.
QString infoChanged() { return QStringLiteral("kMRMediaRemoteNowPlayingInfoDidChangeNotification"); }
QString applicationChanged() { return QStringLiteral("kMRMediaRemoteNowPlayingApplicationDidChangeNotification"); }
QString playingChanged() { return QStringLiteral("kMRMediaRemoteNowPlayingApplicationIsPlayingDidChangeNotification"); }
QString queueChanged() { return QStringLiteral("kMRMediaRemoteNowPlayingPlaybackQueueDidChangeNotification"); }

// Accepts the numeric types listed and booleans. Text is not parsed, so a rate stored as "1"
// counts as absent and the caller's fallback applies.
std::optional<double> number(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Bool:
        return value.toDouble();
    default:
        return std::nullopt;
    }
}

} // namespace

// The clock is passed in, and both the stamps written here and the elapsed time computed from them
// use it, so the two stay comparable.
SimulatedNowPlaying::SimulatedNowPlaying(Scheduler &scheduler, std::function<QDateTime()> now, QObject *parent)
    : NowPlayingFramework(parent),
      m_scheduler(scheduler),
      m_now(std::move(now))
{
}

// Decides what the framework appears to offer, and the calls below consult it before they act. An
// unloaded framework offers nothing, whatever the separate flags say. The three getters share one
// flag, as do registering and unregistering.
NowPlayingFramework::Entries SimulatedNowPlaying::entries() const
{
    if (!m_config.loaded)
        return {};
    Entries entries;
    entries.getInfo = entries.getPID = entries.getPlaying = m_config.queries;
    entries.sendCommand = m_config.sendCommandEntry;
    entries.setElapsedTime = m_config.setElapsedTimeEntry;
    entries.registerForNotifications = entries.unregisterForNotifications = m_config.registrationEntries;
    return entries;
}

std::optional<QString> SimulatedNowPlaying::constant(const QString &name) const
{
    if (!m_config.loaded)
        return std::nullopt;
    const auto found = m_config.constants.constFind(name);
    if (found == m_config.constants.constEnd())
        return std::nullopt;
    return *found;
}

bool SimulatedNowPlaying::hasRequestClass() const { return m_config.loaded && m_config.requestClass; }

// Falls back to the symbolic name when the framework is not loaded or has no such constant. If the
// constants map "A" to "x", realKey gives "x" for "A" and "B" for an unmapped "B".
QString SimulatedNowPlaying::realKey(const QString &name) const { return constant(name).value_or(name); }

// Values are unchanged. If two names map to the same real key, the one later in key order wins.
QVariantMap SimulatedNowPlaying::translated(const QVariantMap &info) const
{
    QVariantMap out;
    for (auto it = info.begin(); it != info.end(); ++it)
        out.insert(realKey(it.key()), it.value());
    return out;
}

std::optional<QVariantMap> SimulatedNowPlaying::localNowPlayingInfo()
{
    // Counted before the availability check, so attempts that find nothing are included. The two
    // readers below count in the same way.
    ++m_reflectiveReads;
    if (!hasLocalItemMethod() || !m_config.info)
        return std::nullopt;
    return translated(*m_config.info);
}

QVariantList SimulatedNowPlaying::localSupportedCommands()
{
    ++m_reflectiveReads;
    if (!hasRequestClass())
        return {};
    return m_config.supportedCommands;
}

std::optional<QString> SimulatedNowPlaying::localPlayerBundleIdentifier()
{
    ++m_reflectiveReads;
    if (!hasRequestClass())
        return std::nullopt;
    return m_config.bundleID;
}

// Runs fn on the scheduler after the configured delay, and not at all if this object is gone by
// then. Callers capture their answer before calling, so a configuration change during the delay
// does not alter an answer already under way.
void SimulatedNowPlaying::later(std::function<void()> fn)
{
    QPointer<SimulatedNowPlaying> self(this);
    auto guarded = [self, fn = std::move(fn)] {
        if (self)
            fn();
    };
    // Seconds become whole milliseconds: 0.25 gives 250, while a negative delay or 0.0004 gives 0
    // and takes the plain post below.
    const auto delay = std::chrono::milliseconds(std::llround(std::max(0.0, m_config.answerDelay) * 1000));
    if (delay.count() == 0) {
        m_scheduler.post(std::move(guarded));
        return;
    }
    // The answer outlives the request call, as the framework's queued answers do.
    auto task = std::make_shared<ScheduledTask>();
    *task = m_scheduler.after(delay, [task, guarded = std::move(guarded)]() mutable {
        // The callback holds the shared pointer to its own task, which keeps the task alive after
        // later returns. Resetting it once the answer is given releases that hold.
        guarded();
        task.reset();
    });
}

// False means the method is absent and done will not be called. With true, exactly one of two
// answers is queued: the configured error, which takes precedence, or the info, which may itself
// be empty.
bool SimulatedNowPlaying::requestNowPlayingInfo(RequestCallback done)
{
    if (!hasRequestMethod())
        return false;
    const std::optional<QVariantMap> info = m_config.info ? std::optional(translated(*m_config.info)) : std::nullopt;
    const std::optional<RequestError> error = m_config.requestError;
    later([done = std::move(done), info, error] {
        if (error)
            done(std::nullopt, error);
        else
            done(info, std::nullopt);
    });
    return true;
}

// Without the entry the call returns and done is dropped, so a caller gets no answer instead of an
// empty one. The two queries below do the same.
void SimulatedNowPlaying::getNowPlayingInfo(InfoCallback done)
{
    if (!entries().getInfo)
        return;
    const std::optional<QVariantMap> info = m_config.info ? std::optional(translated(*m_config.info)) : std::nullopt;
    later([done = std::move(done), info] { done(info); });
}

void SimulatedNowPlaying::getNowPlayingApplicationPID(std::function<void(qint32 pid)> done)
{
    if (!entries().getPID)
        return;
    // A missing process identifier is reported as 0.
    const qint32 pid = m_config.pid.value_or(0);
    later([done = std::move(done), pid] { done(pid); });
}

void SimulatedNowPlaying::getNowPlayingApplicationIsPlaying(std::function<void(bool playing)> done)
{
    if (!entries().getPlaying)
        return;
    const bool playing = m_config.isPlaying;
    later([done = std::move(done), playing] { done(playing); });
}

// Works out the position now from the last sample. With ElapsedTime 10, PlaybackRate 2 and a
// Timestamp three seconds ago it is 10 + 2 * 3 = 16, which a Duration of 15 caps at 15. Without
// info the position is 0.
double SimulatedNowPlaying::currentElapsed() const
{
    if (!m_config.info)
        return 0;
    const QVariantMap &info = *m_config.info;
    double elapsed = number(info.value(infoName("ElapsedTime"))).value_or(0);
    const double rate = number(info.value(infoName("PlaybackRate"))).value_or(0);
    const QDateTime stamp = info.value(infoName("Timestamp")).toDateTime();
    // The position moves only with a positive rate and a valid stamp. A stamp in the future adds
    // nothing, as the difference is held at 0 or above.
    if (rate > 0 && stamp.isValid())
        elapsed += rate * std::max<qint64>(0, stamp.msecsTo(m_now())) / 1000.0;
    const double duration = number(info.value(infoName("Duration"))).value_or(0);
    // A missing or zero duration means no upper limit, not a limit of 0.
    return duration > 0 ? std::min(elapsed, duration) : elapsed;
}

// Returns whether the command was accepted, not whether it had an effect: an unknown command, or
// one sent while nothing plays, still gives true.
bool SimulatedNowPlaying::sendCommand(qint32 command, const QVariantMap &options)
{
    if (!entries().sendCommand)
        return false;
    // Recorded before the acceptance check, so refused commands appear in the list too.
    m_sentCommands.append({command, options});
    if (!m_config.acceptsCommands)
        return false;
    if (!m_config.info)
        return true;

    // The player acts on what it understands; other commands are only recorded.
    Configuration next = m_config;
    // Refers to the copy. currentElapsed still reads m_config, so the position is computed from
    // the old sample however far the copy has been edited.
    QVariantMap &info = *next.info;
    if (command == TogglePlayPause) {
        togglePlayback(next);
    } else if (command == ChangePlaybackRate) {
        // Options arrive under real keys, so the lookup translates the name first. Without a
        // numeric rate the copy stays equal to m_config, and setConfiguration then announces
        // nothing.
        const auto rate = number(options.value(realKey(QStringLiteral("kMRMediaRemoteOptionPlaybackRate"))));
        if (rate) {
            // The position reached so far is fixed before the rate changes. At 10 s, rate 1,
            // stamped 5 s ago, a change to rate 2 stores 15 stamped now; with the old sample kept,
            // the new rate would count for those 5 s as well and give 20.
            info.insert(infoName("ElapsedTime"), currentElapsed());
            info.insert(infoName("Timestamp"), m_now());
            info.insert(infoName("PlaybackRate"), *rate);
        }
    }
    setConfiguration(std::move(next));
    return true;
}

// Flips playback in a candidate configuration, which must have info. Nothing is applied here; both
// callers pass the result to setConfiguration.
void SimulatedNowPlaying::togglePlayback(Configuration &next) const
{
    QVariantMap &info = *next.info;
    // The rate in the info decides whether the player is playing, and isPlaying is then set to
    // match the outcome.
    const bool playing = number(info.value(infoName("PlaybackRate"))).value_or(0) > 0;
    const double resumeRate = number(info.value(infoName("DefaultPlaybackRate"))).value_or(1);
    info.insert(infoName("ElapsedTime"), currentElapsed());
    info.insert(infoName("Timestamp"), m_now());
    // Pausing stores rate 0. Resuming uses the default rate, so 1.5 resumes at 1.5, and a missing,
    // zero or negative default resumes at 1.
    info.insert(infoName("PlaybackRate"), playing ? 0.0 : (resumeRate > 0 ? resumeRate : 1.0));
    next.isPlaying = !playing;
}

// Applies a command line such as "--seek" "42.5" to the player. It does not look at the
// framework's entries or its acceptance flag: this route stands for the adapter, which works
// without the in-process framework.
void SimulatedNowPlaying::adapterCommand(const QStringList &arguments)
{
    m_adapterCommands.append(arguments);
    if (!m_config.info || arguments.isEmpty())
        return;
    Configuration next = m_config;
    QVariantMap &info = *next.info;
    bool valueRead = false;
    // A missing or unreadable second argument leaves valueRead false, and a seek or rate then ends
    // in the last branch without a change.
    const double value = arguments.value(1).toDouble(&valueRead);
    if (arguments.first() == QLatin1StringView("--toggle")) {
        togglePlayback(next);
    } else if (arguments.first() == QLatin1StringView("--seek") && valueRead) {
        info.insert(infoName("ElapsedTime"), value);
        info.insert(infoName("Timestamp"), m_now());
    } else if (arguments.first() == QLatin1StringView("--rate") && valueRead) {
        info.insert(infoName("ElapsedTime"), currentElapsed());
        info.insert(infoName("Timestamp"), m_now());
        info.insert(infoName("PlaybackRate"), value);
    } else {
        return;
    }
    setConfiguration(std::move(next));
}

// The write is recorded even when there is no info to change.
void SimulatedNowPlaying::setElapsedTime(double seconds)
{
    if (!entries().setElapsedTime)
        return;
    m_elapsedTimeWrites.append(seconds);
    if (!m_config.info)
        return;
    Configuration next = m_config;
    next.info->insert(infoName("ElapsedTime"), seconds);
    // Position and stamp are written together. With the old stamp, the time since that stamp would
    // be added on top of the new position.
    next.info->insert(infoName("Timestamp"), m_now());
    setConfiguration(std::move(next));
}

void SimulatedNowPlaying::registerForNotifications()
{
    if (entries().registerForNotifications)
        m_registered = true;
}

void SimulatedNowPlaying::unregisterForNotifications()
{
    if (entries().unregisterForNotifications)
        m_registered = false;
}

// Queues a notification under its real name. Registration is checked here and again on delivery,
// so unregistering also silences notifications already queued.
void SimulatedNowPlaying::post(const QString &name)
{
    if (!m_registered)
        return;
    const QString posted = realKey(name);
    QPointer<SimulatedNowPlaying> self(this);
    m_scheduler.post([self, posted] {
        if (self && self->m_registered)
            Q_EMIT self->notificationPosted(posted);
    });
}

// The one way to change the player after construction. The new state is in place before anything
// is announced, so a slot that reads the configuration sees the new values.
void SimulatedNowPlaying::setConfiguration(Configuration configuration)
{
    const Configuration previous = std::exchange(m_config, std::move(configuration));
    // Unloading drops the registration, and loading again does not bring it back. It comes before
    // the posts, so the change that unloads the framework sends no notifications.
    if (!m_config.loaded)
        m_registered = false;
    if (previous.info != m_config.info)
        post(infoChanged());
    if (previous.bundleID != m_config.bundleID || previous.pid != m_config.pid)
        post(applicationChanged());
    if (previous.isPlaying != m_config.isPlaying)
        post(playingChanged());
    if (previous.supportedCommands != m_config.supportedCommands)
        post(queueChanged());
    // Emitted directly and whatever the registration, so an observer of the player hears of
    // changes with the framework unloaded. Changes to entries, constants, delay or request error
    // do not count as player changes.
    if (previous.info != m_config.info || previous.bundleID != m_config.bundleID || previous.pid != m_config.pid
        || previous.isPlaying != m_config.isPlaying || previous.supportedCommands != m_config.supportedCommands)
        Q_EMIT playerChanged();
}

// --- Scenario

namespace {

using Parsed = SimulationScenario::Parsed;

// "Timestamp" is ISO 8601 text, "ArtworkData" base64 text; other values keep their JSON type.
// A sample without a time is stamped with the time it was applied, as a player stamps its own.
bool readInfo(const QJsonValue &value, const QDateTime &now, std::optional<QVariantMap> *out, QString *error)
{
    // Null is a valid value that means nothing is playing; it clears the info instead of failing.
    if (value.isNull()) {
        out->reset();
        return true;
    }
    if (!value.isObject()) {
        *error = QStringLiteral("\"info\" must be an object or null");
        return false;
    }
    const QJsonObject object = value.toObject();
    QVariantMap info;
    for (auto it = object.begin(); it != object.end(); ++it) {
        // Short and full key names are both accepted: "Title" gets the prefix, while a name that
        // already starts with "kMRMediaRemote" is kept as it is.
        const QString key = it.key().startsWith(QLatin1StringView("kMRMediaRemote"))
            ? it.key()
            : SimulatedNowPlaying::infoPrefix() + it.key();
        const QJsonValue entry = it.value();
        if (key == infoName("Timestamp")) {
            // An explicit null leaves the sample without a stamp. The key is still present in the
            // object, so the default stamp below is not added, and currentElapsed does not advance
            // such a sample.
            if (entry.isNull())
                continue;
            const QDateTime stamp = entry.isString() ? QDateTime::fromString(entry.toString(), Qt::ISODateWithMs)
                                                     : QDateTime();
            if (!stamp.isValid()) {
                *error = QStringLiteral("\"info.%1\" must be an ISO 8601 date or null").arg(it.key());
                return false;
            }
            info.insert(key, stamp);
        } else if (key == infoName("ArtworkData")) {
            // Strict decoding reports a bad character as an error; the default mode would skip it
            // and yield other bytes.
            const auto bytes = entry.isString()
                ? QByteArray::fromBase64Encoding(entry.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors)
                : QByteArray::FromBase64Result{};
            if (!entry.isString() || !bytes) {
                *error = QStringLiteral("\"info.%1\" must be base64 text").arg(it.key());
                return false;
            }
            info.insert(key, *bytes);
        } else {
            info.insert(key, entry.toVariant());
        }
    }
    // Looks for both spellings of the key, since the loop accepts either.
    if (!object.contains(QStringLiteral("Timestamp")) && !object.contains(infoName("Timestamp")))
        info.insert(infoName("Timestamp"), now);
    *out = info;
    return true;
}

// A text is the name of an enabled command; an object is a command dictionary as the player
// writes it; anything else stands for an object without a dictionary form.
QVariantList readCommands(const QJsonArray &array)
{
    // Each input entry gives one output entry in the same order, so positions are kept even for
    // entries without a dictionary form.
    QVariantList commands;
    for (const QJsonValue &entry : array) {
        if (entry.isString())
            commands.append(
                QVariantMap{{QStringLiteral("command"), entry.toString()}, {QStringLiteral("enabled"), true}});
        else if (entry.isObject())
            commands.append(entry.toObject().toVariantMap());
        else
            commands.append(QVariant());
    }
    return commands;
}

} // namespace

// Parses a scenario object into a copy of the configuration and returns a function that applies
// it. An error anywhere fails the whole member, and the player keeps its state.
void SimulatedNowPlaying::registerScenarioMember(SimulationScenario &scenario)
{
    QPointer<SimulatedNowPlaying> self(this);
    scenario.addObjectMember(
        QStringLiteral("nowPlaying"), this,
        {QStringLiteral("framework"), QStringLiteral("requestClass"), QStringLiteral("localItem"),
         QStringLiteral("request"), QStringLiteral("queries"), QStringLiteral("sendCommand"),
         QStringLiteral("setElapsedTime"), QStringLiteral("notifications"), QStringLiteral("constants"),
         QStringLiteral("bundleID"), QStringLiteral("pid"), QStringLiteral("isPlaying"), QStringLiteral("info"),
         QStringLiteral("commands"), QStringLiteral("acceptCommands"), QStringLiteral("delay"),
         QStringLiteral("requestError")},
        [self](const QJsonObject &object, QStringList *unknownKeys) {
            // Starting from the current configuration means a key that is left out keeps its
            // present value.
            Configuration next = self->m_config;
            QString error;
            // The chain stops at the first reader that fails, so error holds the message of that
            // key.
            const bool flagsRead = SimulationScenario::readBool(object, QStringLiteral("framework"), &next.loaded,
                                                                &error)
                && SimulationScenario::readBool(object, QStringLiteral("requestClass"), &next.requestClass, &error)
                && SimulationScenario::readBool(object, QStringLiteral("localItem"), &next.localItem, &error)
                && SimulationScenario::readBool(object, QStringLiteral("request"), &next.request, &error)
                && SimulationScenario::readBool(object, QStringLiteral("queries"), &next.queries, &error)
                && SimulationScenario::readBool(object, QStringLiteral("sendCommand"), &next.sendCommandEntry, &error)
                && SimulationScenario::readBool(object, QStringLiteral("setElapsedTime"), &next.setElapsedTimeEntry,
                                                &error)
                && SimulationScenario::readBool(object, QStringLiteral("notifications"), &next.registrationEntries,
                                                &error)
                && SimulationScenario::readBool(object, QStringLiteral("isPlaying"), &next.isPlaying, &error)
                && SimulationScenario::readBool(object, QStringLiteral("acceptCommands"), &next.acceptsCommands, &error)
                && SimulationScenario::readOptionalText(object, QStringLiteral("bundleID"), &next.bundleID, &error);
            if (!flagsRead)
                return Parsed::failure(error);

            if (const auto constants = object.constFind(QStringLiteral("constants")); constants != object.constEnd()) {
                if (!constants->isObject())
                    return Parsed::failure(QStringLiteral("\"constants\" must be an object of texts"));
                // A given object replaces the whole table and is not merged: constants it does not
                // name are absent afterwards.
                next.constants.clear();
                const QJsonObject names = constants->toObject();
                for (auto it = names.begin(); it != names.end(); ++it) {
                    if (!it.value().isString())
                        return Parsed::failure(QStringLiteral("\"constants.%1\" must be a text").arg(it.key()));
                    next.constants.insert(it.key(), it.value().toString());
                }
            }
            if (const auto pid = object.constFind(QStringLiteral("pid")); pid != object.constEnd()) {
                const double number = pid->toDouble(std::nan(""));
                if (pid->isNull())
                    next.pid.reset();
                else if (!pid->isDouble() || number != std::floor(number) || number < -2147483648.0
                         || number > 2147483647.0)
                    return Parsed::failure(QStringLiteral("\"pid\" must be a whole number or null"));
                else
                    next.pid = qint32(number);
            }
            if (const auto info = object.constFind(QStringLiteral("info")); info != object.constEnd()) {
                if (!readInfo(*info, self->m_now(), &next.info, &error))
                    return Parsed::failure(error);
            }
            if (const auto commands = object.constFind(QStringLiteral("commands")); commands != object.constEnd()) {
                if (!commands->isArray())
                    return Parsed::failure(QStringLiteral("\"commands\" must be a list"));
                next.supportedCommands = readCommands(commands->toArray());
            }
            if (const auto delay = object.constFind(QStringLiteral("delay")); delay != object.constEnd()) {
                // Both ends are allowed, so 0 and 60 pass.
                if (!delay->isDouble() || !(delay->toDouble() >= 0 && delay->toDouble() <= 60))
                    return Parsed::failure(QStringLiteral("\"delay\" must be a number of seconds from 0 to 60"));
                next.answerDelay = delay->toDouble();
            }
            if (const auto failure = object.constFind(QStringLiteral("requestError")); failure != object.constEnd()) {
                if (failure->isNull()) {
                    next.requestError.reset();
                } else if (failure->isString() && failure->toString() == QLatin1StringView("denied")) {
                    next.requestError = RequestError{errorDomain(), DeniedCode,
                                                     QStringLiteral("Access to now-playing information was denied.")};
                } else if (failure->isObject()) {
                    const QJsonObject fields = failure->toObject();
                    SimulationScenario::collectUnknownKeys(
                        fields, {QStringLiteral("domain"), QStringLiteral("code"), QStringLiteral("description")},
                        QStringLiteral("requestError."), unknownKeys);
                    // Fields left out of the object keep these defaults, so an empty object is
                    // still a complete error.
                    RequestError parsed{SimulationScenario::errorDomain(), 1,
                                        QStringLiteral("The now-playing request failed.")};
                    // The number reader fills a double, so the code passes through one; a fraction
                    // is cut off, and 3.9 becomes 3.
                    double code = double(parsed.code);
                    if (!SimulationScenario::readString(fields, QStringLiteral("domain"), &parsed.domain, &error)
                        || !SimulationScenario::readFiniteNumber(fields, QStringLiteral("code"), &code, &error)
                        || !SimulationScenario::readString(fields, QStringLiteral("description"), &parsed.description,
                                                           &error))
                        return Parsed::failure(QStringLiteral("\"requestError\": ") + error);
                    parsed.code = qint64(code);
                    next.requestError = parsed;
                } else {
                    return Parsed::failure(QStringLiteral("\"requestError\" must be null, \"denied\" or an object"));
                }
            }
            // The function carries the complete candidate and applies it in one call, so a
            // scenario that changes several fields causes a single playerChanged.
            return Parsed::ok([self, next] {
                if (self)
                    self->setConfiguration(next);
            });
        });
}
