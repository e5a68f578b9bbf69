#include "Models/ActivityModels.h"

#include <QtCore/QTimeZone>

#include <algorithm>
#include <cmath>
#include <limits>

QString currentTimeZoneIdentifier() { return QString::fromUtf8(QTimeZone::systemTimeZoneId()); }

QString lastPathComponent(const QUrl &url)
{
    QString path = url.path(QUrl::FullyDecoded);
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    if (path == u"/")
        return path;
    return path.mid(path.lastIndexOf(u'/') + 1);
}

double TimerState::remainingAt(const QDateTime &at) const
{
    double base = remaining;
    if (running && endsAt) {
        // An invalid instant has no distance to the end date: treat it as not finite.
        base = at.isValid() && endsAt->isValid()
            ? (double(endsAt->toMSecsSinceEpoch()) - double(at.toMSecsSinceEpoch())) / 1000.0
            : std::numeric_limits<double>::quiet_NaN();
    }
    if (!std::isfinite(base) || !std::isfinite(duration))
        return 0;
    return std::min(std::max(base, 0.0), std::max(duration, 0.0));
}

TimerState TimerState::snapshot(const QDateTime &at) const
{
    TimerState copy = *this;
    copy.remaining = remainingAt(at);
    return copy;
}

std::optional<QJsonObject> toJson(const CalendarEvent &event, Json::EncodeError *error)
{
    return Json::encodeChecked(event, error);
}

std::optional<QJsonObject> toJson(const TrayFile &file, Json::EncodeError *error)
{
    return Json::encodeChecked(file, error);
}

std::optional<QJsonObject> toJson(const TimerState &timer, Json::EncodeError *error)
{
    return Json::encodeChecked(timer, error);
}

std::optional<QJsonObject> toJson(const Notification &notification, Json::EncodeError *error)
{
    return Json::encodeChecked(notification, error);
}

bool fromJson(const QJsonObject &object, CalendarEvent *out, Json::DecodeError *error)
{
    return Json::decodeRecord(object, out, error);
}

bool fromJson(const QJsonObject &object, TrayFile *out, Json::DecodeError *error)
{
    TrayFile file;
    if (!Json::decodeRecord(object, &file, error))
        return false;
    if (!object.contains(QLatin1StringView("name")))
        file.name = lastPathComponent(file.url);
    *out = std::move(file);
    return true;
}

bool fromJson(const QJsonObject &object, TimerState *out, Json::DecodeError *error)
{
    return Json::decodeRecord(object, out, error);
}

bool fromJson(const QJsonObject &object, Notification *out, Json::DecodeError *error)
{
    return Json::decodeRecord(object, out, error);
}

std::optional<QJsonObject> toJson(const ActivitySettings &settings, Json::EncodeError *error)
{
    return Json::encodeChecked(settings, error);
}

bool fromJson(const QJsonObject &object, ActivitySettings *out, Json::DecodeError *error)
{
    // A null switch reads as off, like a missing one; the shared reader would refuse it.
    QJsonObject normalized = object;
    const QLatin1StringView native("nativeNotificationsEnabled");
    if (normalized.value(native).isNull())
        normalized.remove(native);
    return Json::decodeRecord(normalized, out, error);
}
