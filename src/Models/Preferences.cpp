/*
 * Repairs and reads the settings record by walking its field list with small visitors. recovery()
 * goes from bytes to record: it parses the JSON, lays usable values over an encoded default
 * record, decodes the result strictly, normalises it and names what had to change. Normalizer
 * applies the range and choice rules, while OptInSwitches gathers the switches read as off when
 * their key is missing. The HUD accessors resolve a kind's own setting against the shared one, so
 * callers need not handle the 0 and "global" markers.
 */
#include "Models/Preferences.h"

#include "Models/PreferenceHUDFields.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QSet>

#include <algorithm>
#include <cmath>

namespace {

using P = Preferences;

bool isAllowed(const QString &text, std::span<const QStringView> allowed)
{
    return std::any_of(allowed.begin(), allowed.end(), [&](QStringView choice) { return text == choice; });
}

// An application's identifier as a desktop names its entries ("org.gnome.Calendar"): one short
// run of letters, digits, dots, dashes and underscores.
bool isApplicationIdentifier(const QString &text)
{
    constexpr qsizetype MaximumIdentifierLength = 255;
    // std::all_of is true for an empty range, so without this check an empty text would pass.
    if (text.isEmpty() || text.size() > MaximumIdentifierLength)
        return false;
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        // Plain ASCII ranges are spelled out because QChar's letter test would also accept other
        // scripts.
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.'
            || c == u'-' || c == u'_';
    });
}

// Applies each field's rule; replacements come from a default record, so the defaults are
// stated only once, in the member initialisers.
struct Normalizer
{
    Preferences &record;
    const Preferences defaults{};

    void flag(QLatin1StringView, bool P::*, MissingSwitch) { }
    void number(QLatin1StringView, double P::*member, double min, double max)
    {
        double &value = record.*member;
        // The finite test comes first because std::clamp passes NaN through. For notchWidth, 500
        // becomes 400, while infinity becomes the default 190 and not the upper bound.
        value = std::isfinite(value) ? std::clamp(value, min, max) : defaults.*member;
    }
    void numberOrZero(QLatin1StringView, double P::*member, double min, double max)
    {
        double &value = record.*member;
        // Zero must leave before the clamp, which would raise it to the minimum of 0.5 and lose
        // the meaning "use hudDuration".
        if (value == 0)
            return;
        // A negative time is clamped up to the minimum, not turned into "use the default".
        value = std::isfinite(value) ? std::clamp(value, min, max) : defaults.*member;
    }
    void choice(QLatin1StringView, QString P::*member, std::span<const QStringView> allowed)
    {
        if (!isAllowed(record.*member, allowed))
            record.*member = defaults.*member;
    }
    void choiceOrApplication(QLatin1StringView, QString P::*member, std::span<const QStringView> allowed)
    {
        // Any well-formed identifier is kept, even one the allowed list lacks; "my app" fails on
        // its space and becomes "calendar".
        if (!isAllowed(record.*member, allowed) && !isApplicationIdentifier(record.*member))
            record.*member = defaults.*member;
    }
    void uuidText(QLatin1StringView, QString P::*member)
    {
        QString &value = record.*member;
        if (!value.isEmpty() && !Json::isUUIDText(value))
            value.clear();
    }
};

// Collects the switches that a file must name to turn on.
struct OptInSwitches
{
    QSet<QString> keys;

    void flag(QLatin1StringView key, bool P::*, MissingSwitch missing)
    {
        if (missing == MissingSwitch::Off)
            keys.insert(QString(key));
    }
    // The other rules are empty because visitPreferenceFields() calls every one of them on its
    // visitor.
    void number(QLatin1StringView, double P::*, double, double) { }
    void numberOrZero(QLatin1StringView, double P::*, double, double) { }
    void choice(QLatin1StringView, QString P::*, std::span<const QStringView>) { }
    void choiceOrApplication(QLatin1StringView, QString P::*, std::span<const QStringView>) { }
    void uuidText(QLatin1StringView, QString P::*) { }
};

// Numbers compare by value (190 equals 190.0), everything else by kind and content.
bool sameValue(const QJsonValue &a, const QJsonValue &b)
{
    if (a.isDouble() && b.isDouble())
        return a.toDouble() == b.toDouble();
    return a == b;
}

// Lets a caller report and return in one statement; a null error just drops the details.
std::optional<Preferences::Recovery> failure(CodedError *error, CodedError value)
{
    if (error)
        *error = std::move(value);
    return std::nullopt;
}

} // namespace

void Preferences::normalize()
{
    Normalizer normalizer{*this};
    visitPreferenceFields(normalizer);
}

PreferenceHUDFields PreferenceHUDFields::of(HUDKind kind)
{
    switch (kind) {
    case HUDKind::volume:
        return {&Preferences::volumeHUDDuration, &Preferences::volumeHUDSpeed};
    case HUDKind::brightness:
        return {&Preferences::brightnessHUDDuration, &Preferences::brightnessHUDSpeed};
    case HUDKind::battery:
        return {&Preferences::batteryHUDDuration, &Preferences::batteryHUDSpeed};
    case HUDKind::bluetooth:
        return {&Preferences::bluetoothHUDDuration, &Preferences::bluetoothHUDSpeed};
    case HUDKind::focus:
        return {&Preferences::focusHUDDuration, &Preferences::focusHUDSpeed};
    case HUDKind::notification:
        return {&Preferences::notificationHUDDuration, &Preferences::notificationHUDSpeed};
    case HUDKind::lock:
        return {&Preferences::lockHUDDuration, &Preferences::lockHUDSpeed};
    }
    // Reaching this point is undefined behaviour in release builds, so a new HUDKind needs its own
    // case above.
    Q_UNREACHABLE();
    return {&Preferences::volumeHUDDuration, &Preferences::volumeHUDSpeed};
}

double Preferences::duration(HUDKind kind) const
{
    const double own = this->*PreferenceHUDFields::of(kind).duration;
    return own == 0 ? hudDuration : own;
}

QString Preferences::speed(std::optional<HUDKind> kind) const
{
    if (!kind)
        return hudSpeed;
    const QString &own = this->*PreferenceHUDFields::of(*kind).speed;
    return own == u"global" ? hudSpeed : own;
}

ExpandedLayout Preferences::expandedLayoutChoice() const
{
    return ExpandedLayoutTexts.fromText(expandedLayout).value_or(ExpandedLayout::media);
}

HUDSpeed Preferences::speedChoice(std::optional<HUDKind> kind) const
{
    // A text that is neither a case nor "global" does not defer to hudSpeed: with hudSpeed "fast",
    // a lockHUDSpeed of "slow" gives smooth here, but fast once normalize() has reset it to
    // "global".
    return HUDSpeedTexts.fromText(speed(kind)).value_or(HUDSpeed::smooth);
}

std::optional<QJsonObject> toJson(const Preferences &preferences, Json::EncodeError *error)
{
    return Json::encodeChecked(preferences, error);
}

bool fromJson(const QJsonObject &object, Preferences *out, Json::DecodeError *error)
{
    return Json::decodeRecord(object, out, error);
}

std::optional<Preferences::Recovery> Preferences::recovery(const QByteArray &bytes, CodedError *error)
{
    // Checked before parsing, so an oversized file costs no parsing work.
    if (bytes.size() > MaximumFileSize)
        return failure(error, CodedError::file(CodedError::CoderReadCorrupt));

    // Every field's key with a value of its JSON kind.
    const QJsonObject defaults = Json::encodeRecord(Preferences());

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return failure(error,
                       CodedError::file(CodedError::PropertyListReadCorrupt,
                                        QStringLiteral("The JSON text is not valid: %1 at offset %2.")
                                            .arg(parseError.errorString())
                                            .arg(parseError.offset)));
    }
    // A top-level array parses without error but has no keys to merge.
    if (!document.isObject())
        return failure(error, CodedError::file(CodedError::CoderReadCorrupt));
    const QJsonObject input = document.object();

    OptInSwitches optIn;
    visitPreferenceFields(optIn);

    QJsonObject merged = defaults;
    QStringList repaired;
    // Walking the defaults and not the input means unknown keys in the file are ignored and every
    // known key ends up in merged.
    for (auto it = defaults.constBegin(); it != defaults.constEnd(); ++it) {
        const QString key = it.key();
        const QJsonValue fallback = it.value();
        const auto found = input.constFind(key);
        if (found == input.constEnd()) {
            // A missing key is not a repair, so it is not named. enableCalendar shows the
            // difference: it is on in a default record but off when the file leaves it out.
            if (optIn.keys.contains(key))
                merged.insert(key, false);
            continue;
        }
        const QJsonValue value = *found;
        if (fallback.isBool()) {
            // A switch of the wrong kind is read as off, never as its default: a damaged
            // file must not turn anything on.
            if (value.isBool()) {
                merged.insert(key, value);
            } else {
                merged.insert(key, false);
                repaired.append(key);
            }
        } else if (fallback.isDouble()) {
            // On a mismatch merged still holds the default from its initial copy, so only the name
            // needs recording. The range is left to normalize().
            if (value.isDouble() && std::isfinite(value.toDouble()))
                merged.insert(key, value);
            else
                repaired.append(key);
        } else if (fallback.isString()) {
            if (value.isString())
                merged.insert(key, value);
            else
                repaired.append(key);
        }
    }

    Preferences preferences;
    Json::DecodeError decodeError;
    // The strict reader wants every key with its JSON type, which the merge has just ensured.
    if (!fromJson(merged, &preferences, &decodeError))
        return failure(error, CodedError::file(CodedError::CoderReadCorrupt, decodeError.description()));
    preferences.normalize();

    // Values that normalisation clamped or reset count as repaired too.
    const QJsonObject normalized = Json::encodeRecord(preferences);
    for (auto it = merged.constBegin(); it != merged.constEnd(); ++it) {
        // A notchWidth of 500 is still 500 in merged but 400 in normalized, so it is named here.
        // Mistyped values were already replaced in merged, so they are named by the loop above
        // instead.
        if (!sameValue(it.value(), normalized.value(it.key())))
            repaired.append(it.key());
    }

    // std::unique removes only neighbouring repeats, so the sort has to come first.
    std::sort(repaired.begin(), repaired.end());
    repaired.erase(std::unique(repaired.begin(), repaired.end()), repaired.end());
    return Recovery{std::move(preferences), std::move(repaired)};
}
