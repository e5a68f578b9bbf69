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

double MivoTimerState::remainingAt(const QDateTime &at) const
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

MivoTimerState MivoTimerState::snapshot(const QDateTime &at) const
{
    MivoTimerState copy = *this;
    copy.remaining = remainingAt(at);
    return copy;
}

std::optional<QJsonObject> toJson(const MivoEvent &event, MivoJson::EncodeError *error)
{
    return MivoJson::encodeChecked(event, error);
}

std::optional<QJsonObject> toJson(const TrayFile &file, MivoJson::EncodeError *error)
{
    return MivoJson::encodeChecked(file, error);
}

std::optional<QJsonObject> toJson(const MivoTimerState &timer, MivoJson::EncodeError *error)
{
    return MivoJson::encodeChecked(timer, error);
}

std::optional<QJsonObject> toJson(const MivoNotification &notification, MivoJson::EncodeError *error)
{
    return MivoJson::encodeChecked(notification, error);
}

bool fromJson(const QJsonObject &object, MivoEvent *out, MivoJson::DecodeError *error)
{
    return MivoJson::decodeRecord(object, out, error);
}

bool fromJson(const QJsonObject &object, TrayFile *out, MivoJson::DecodeError *error)
{
    TrayFile file;
    if (!MivoJson::decodeRecord(object, &file, error))
        return false;
    if (!object.contains(QLatin1StringView("name")))
        file.name = lastPathComponent(file.url);
    *out = std::move(file);
    return true;
}

bool fromJson(const QJsonObject &object, MivoTimerState *out, MivoJson::DecodeError *error)
{
    return MivoJson::decodeRecord(object, out, error);
}

bool fromJson(const QJsonObject &object, MivoNotification *out, MivoJson::DecodeError *error)
{
    return MivoJson::decodeRecord(object, out, error);
}

std::optional<QJsonObject> toJson(const ActivitySettings &settings, MivoJson::EncodeError *error)
{
    return MivoJson::encodeChecked(settings, error);
}

bool fromJson(const QJsonObject &object, ActivitySettings *out, MivoJson::DecodeError *error)
{
    // A null switch reads as off, like a missing one; the shared reader would refuse it.
    QJsonObject normalized = object;
    const QLatin1StringView native("nativeNotificationsEnabled");
    if (normalized.value(native).isNull())
        normalized.remove(native);
    return MivoJson::decodeRecord(normalized, out, error);
}
