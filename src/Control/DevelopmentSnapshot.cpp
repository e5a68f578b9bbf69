#include "Control/DevelopmentSnapshot.h"

#include "Base/MivoJson.h"
#include "Models/WeatherWidgetData.h"
#include "Platform/Workspace.h"
#include "Services/Activities/ActivityController.h"
#include "Services/Media/AudioWaveformController.h"
#include "Services/Media/MediaController.h"
#include "Services/System/SystemController.h"
#include "Services/Travel/TravelController.h"
#include "Services/Weather/WeatherController.h"
#include "Models/MivoPlaybackClock.h"
#include "Store/MivoStore.h"
#include "Base/Clock.h"
#include "Control/DevelopmentMotion.h"
#include "Services/Updates/MivoUpdater.h"

#include <QtCore/QJsonArray>

#include <cmath>
#include <limits>
#include <unistd.h>

namespace {

constexpr auto ISO = MivoJson::DateStyle::ISO8601;

// Collects the members and remembers whether any value could not be encoded.
class Builder final
{
public:
    void set(const char *key, const QJsonValue &value) { m_object.insert(QLatin1StringView(key), value); }

    // A record or a list of records in its control-reply form.
    template<class T> void record(const char *key, const T &value)
    {
        QJsonValue encoded;
        if (MivoJson::encodeValue(value, &encoded, ISO))
            set(key, encoded);
        else
            m_failed = true;
    }

    QJsonValue number(double value)
    {
        if (!std::isfinite(value))
            m_failed = true;
        return value;
    }

    QJsonValue optionalNumber(const std::optional<double> &value)
    {
        return value ? number(*value) : QJsonValue(QJsonValue::Null);
    }

    static QJsonValue counter(quint64 value)
    {
        if (value <= quint64(std::numeric_limits<qint64>::max()))
            return qint64(value);
        return double(value);
    }

    void fail() { m_failed = true; }
    bool failed() const { return m_failed; }
    QJsonObject &object() { return m_object; }

private:
    QJsonObject m_object;
    bool m_failed = false;
};

template<class E> QJsonArray names(const QList<E> &values)
{
    QJsonArray array;
    for (E value : values)
        array.append(toString(value));
    return array;
}

QJsonValue optionalText(const std::optional<QString> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

template<class E> QJsonValue optionalName(const std::optional<E> &value)
{
    return value ? QJsonValue(toString(*value)) : QJsonValue(QJsonValue::Null);
}

QJsonObject updates(const QPointer<MivoUpdater> &updater)
{
    const bool available = updater && updater->hasController();
    return QJsonObject{
        {QStringLiteral("available"), available},
        {QStringLiteral("canCheckForUpdates"), available && updater->canCheckForUpdates()},
        {QStringLiteral("automaticChecks"), available && updater->automaticallyChecksForUpdates()},
        {QStringLiteral("automaticDownloads"), available && updater->automaticallyDownloadsUpdates()},
        {QStringLiteral("allowsAutomaticUpdates"), available && updater->allowsAutomaticUpdates()},
        {QStringLiteral("status"), updater ? updater->status() : DevelopmentSnapshot::noUpdaterText()},
    };
}

QJsonArray windowEntries(const QList<DevelopmentSnapshot::Window> &windows, Builder &builder)
{
    QJsonArray entries;
    for (const DevelopmentSnapshot::Window &window : windows) {
        if (!window.listed)
            continue;
        QJsonObject entry{
            {QStringLiteral("title"), window.title},
            {QStringLiteral("x"), builder.number(window.x)},
            {QStringLiteral("y"), builder.number(window.y)},
            {QStringLiteral("width"), builder.number(window.width)},
            {QStringLiteral("height"), builder.number(window.height)},
        };
        if (window.contentHidden)
            entry.insert(QStringLiteral("contentHidden"), *window.contentHidden);
        if (window.displayID)
            entry.insert(QStringLiteral("displayID"), qint64(*window.displayID));
        entries.append(entry);
    }
    return entries;
}

// The selected calendar day: the start of today in the local zone until the calendar view
// publishes a selection of its own.
QDateTime selectedCalendarDay(const QDateTime &now)
{
    return QDateTime(now.toLocalTime().date(), QTime(0, 0), Qt::LocalTime);
}

} // namespace

QString DevelopmentSnapshot::noUpdaterText() { return QStringLiteral("No updater is attached to these controls."); }

std::optional<QJsonObject> DevelopmentSnapshot::build(const Sources &sources)
{
    if (!sources.store)
        return std::nullopt;
    MivoStore &store = *sources.store;
    const QDateTime now = store.clock().now();
    Builder b;

    // The application and the server.
    b.set("app", QStringLiteral("Tessaryn"));
    const std::optional<QString> shortVersion = sources.bundle.string(BundleInfo::ShortVersionKey);
    b.set("version", shortVersion.value_or(QStringLiteral("unbundled")));
    b.set("build",
          sources.bundle.contains(BundleInfo::VersionKey)
              ? QJsonValue::fromVariant(sources.bundle.value(BundleInfo::VersionKey))
              : QJsonValue(QString()));
    b.set("bundleIdentifier", sources.bundle.bundleIdentifier());
    b.set("bundlePath", sources.bundlePath);
    b.set("sourceTreeSHA256", sources.sourceTree);
    b.set("startedAt", sources.startedAt);
    b.set("pid", qint64(::getpid()));
    b.set("controlProtocol", ControlProtocol);
    b.set("dataDirectory", sources.dataDirectory);

    // Windows and the motion of what they show.
    const QList<Window> windows = sources.windows ? sources.windows() : QList<Window>();
    b.set("nativeWindows", windowEntries(windows, b));
    QList<QObject *> contentViews;
    for (const Window &window : windows)
        contentViews.append(window.contentView);
    const auto motion = [&](DevelopmentMotion::Kind kind) {
        return sources.motion ? sources.motion->collect(kind, contentViews) : QJsonArray();
    };
    b.set("mediaTextMotion", motion(DevelopmentMotion::Kind::mediaText));
    b.set("playbackIndicatorMotion", motion(DevelopmentMotion::Kind::playbackIndicator));
    b.set("artworkTransitionMotion", motion(DevelopmentMotion::Kind::artworkTransition));
    b.set("timerClock", QJsonObject{{QStringLiteral("publications"), Builder::counter(sources.timerPublications)}});
    b.set("timerProgressMotion", motion(DevelopmentMotion::Kind::timerProgress));
    b.set("systemReduceMotion", store.platform().workspace && store.platform().workspace->shouldReduceMotion());

    // The panel.
    const MivoPreferences &preferences = store.preferences();
    b.set("expanded", store.isExpanded());
    b.set("tab", toString(store.selectedTab()));
    b.set("enabledTabs", names(store.enabledTabs()));
    b.set("visibleTab", optionalName(store.visibleTab()));
    b.set("settingsVisible", store.settingsVisible());
    b.record("preferences", preferences);
    b.set("updates", updates(sources.updater));
    b.set("compactMediaVisible", store.compactMediaVisible());
    b.set("compactActivity", toString(store.compactActivity()));
    b.set("compactActivities", names(store.availableCompactActivities()));
    b.set("dismissedCompactActivities", names(store.dismissedCompactActivities()));
    // Reading the target gives the item on show its token, which a dismissal must echo.
    b.set("compactDismissTarget", optionalText(store.compactDismissTarget()));
    b.set("compactDismissActivity", optionalName(store.compactDismissActivity()));
    b.set("compactRestoreTarget", optionalText(store.compactRestoreTarget()));
    b.set("compactRestoreActivity", optionalName(store.compactRestoreActivity()));
    b.set("mediaPeekVisible", store.showsMediaPeek());
    b.set("mediaPeekRemaining", b.optionalNumber(store.mediaPeekRemaining()));
    if (const std::optional<MivoHUD> &hud = store.hud())
        b.record("hud", *hud);
    else
        b.set("hud", QJsonValue::Null);
    b.set("hudRemaining", b.optionalNumber(store.hudRemaining()));
    b.set("physicalNotch",
          QJsonObject{{QStringLiteral("width"), b.number(store.physicalNotchWidth())},
                      {QStringLiteral("height"), b.number(store.physicalNotchHeight())}});
    b.record("displaySelection", store.displaySelection());
    b.set("notificationMirror", store.mirroringStatus());
    b.set("loginItemStatus", store.loginItemStatus());

    // Now playing: the position as the playback clock extrapolates it now, and no artwork bytes.
    MediaController &media = store.media();
    const MediaState &mediaState = media.state();
    MediaState shownMedia = mediaState;
    shownMedia.elapsed = media.playback().elapsed();
    shownMedia.artworkData.reset();
    b.record("media", shownMedia);
    b.set("artworkAvailable", mediaState.artworkData.has_value());
    b.set("playbackClock",
          QJsonObject{
              {QStringLiteral("receivedSamples"), Builder::counter(media.playback().receivedSamples())},
              {QStringLiteral("changeNotifications"), Builder::counter(media.playback().changeNotifications())},
          });

    // System, activities and calendar.
    b.record("system", store.system().state());
    const ActivityController &activities = store.activities();
    b.record("events", activities.events());
    b.set("calendarAuthorization", activities.calendarAuthorization());
    b.set("selectedCalendarDate", MivoJson::isoDateText(selectedCalendarDay(now)));
    if (const std::optional<MivoEventActivity> &activity = activities.eventActivity())
        b.set("calendarActivity",
              QJsonObject{{QStringLiteral("title"), activity->event.title},
                          {QStringLiteral("remainingSeconds"), activity->remainingSeconds}});
    QList<TrayFile> files = activities.files();
    for (TrayFile &file : files)
        file.bookmarkData.reset();
    b.record("files", files);
    b.record("timer", activities.timer().snapshot(now));
    b.record("notifications", activities.notifications());

    // Weather and time to leave.
    const WeatherController &weather = store.weather();
    b.record("weather", weather.state());
    MivoWeatherStyle style = MivoWeatherStyle::conditions;
    if (!fromString(preferences.weatherStyle, &style))
        style = MivoWeatherStyle::conditions;
    if (const auto presentation = toJson(WeatherWidgetData(weather.state(), style, now), nullptr, ISO))
        b.set("weatherPresentation", *presentation);
    else
        b.fail();
    b.set("weatherStatus",
          QJsonObject{
              {QStringLiteral("hasLocation"), weather.hasLocation()},
              {QStringLiteral("loading"), weather.isLoading()},
              // This build never asks the system for the location.
              {QStringLiteral("requestingLocation"), false},
              {QStringLiteral("requestAttempts"), Builder::counter(0)},
          });
    b.record("travel", store.travel().state());

    // The live waveform. The controller reads levels without a capture stream of its own, so
    // there is no capture, start or meter work to report.
    const AudioWaveformController &waveform = store.waveform();
    b.set("waveform",
          QJsonObject{
              {QStringLiteral("available"), false},
              {QStringLiteral("status"), waveform.status()},
              {QStringLiteral("enabled"),
               preferences.enableMedia && preferences.showPlaybackIndicator && preferences.showLiveWaveform},
              {QStringLiteral("startAttempts"), Builder::counter(0)},
              {QStringLiteral("captureActive"), false},
              {QStringLiteral("captureStarting"), false},
              {QStringLiteral("meterActive"), false},
          });

    // What went wrong, the store first; travel and waveform problems have their own places.
    QJsonArray errors;
    for (const std::optional<QString> &error : {store.lastError(), media.lastError(), store.system().lastError(),
                                                activities.lastError(), weather.lastError()}) {
        if (error)
            errors.append(*error);
    }
    b.set("errors", errors);
    QJsonArray notices;
    if (const std::optional<QString> notice = activities.lastNotice())
        notices.append(*notice);
    b.set("notices", notices);

    if (b.failed())
        return std::nullopt;
    return b.object();
}
