/*
 * Checks a state snapshot against a fixed table of member names and JSON types, in both
 * directions. The first pass walks the table and reports members that are absent or of another
 * type; the second walks the snapshot and reports names the table does not have. Problems are
 * collected rather than stopping at the first, so one run shows them together, and an empty list
 * means the snapshot matches.
 */
#include "TestSupport/ControlStateMembers.h"

#include <QtCore/QJsonValue>

#include <map>

namespace {

enum class Type { String, Number, Bool, Object, Array, StringOrNull, NumberOrNull, ObjectOrNull, Any };

// Called only for members that are present, so a null here is a real JSON null, which the OrNull
// types and Any accept and the others refuse.
bool hasType(const QJsonValue &value, Type type)
{
    switch (type) {
    case Type::String:
        return value.isString();
    case Type::Number:
        // JSON has one number type, so a whole number such as a pid passes here as well as a
        // fraction.
        return value.isDouble();
    case Type::Bool:
        return value.isBool();
    case Type::Object:
        return value.isObject();
    case Type::Array:
        return value.isArray();
    case Type::StringOrNull:
        return value.isString() || value.isNull();
    case Type::NumberOrNull:
        return value.isDouble() || value.isNull();
    case Type::ObjectOrNull:
        return value.isObject() || value.isNull();
    case Type::Any:
        return !value.isUndefined();
    }
    // Reached only by a value outside the enumerators. Without a default label, the compiler can
    // warn when a new type has no case.
    return false;
}

const std::map<QString, Type> &members()
{
    // Built once, on first use. The map orders it by name, so problems come out in that order and
    // not in the order written here.
    static const std::map<QString, Type> table = {
        {"app", Type::String},
        {"version", Type::String},
        {"build", Type::Any},
        {"bundleIdentifier", Type::String},
        {"bundlePath", Type::String},
        {"sourceTreeSHA256", Type::String},
        {"startedAt", Type::String},
        {"pid", Type::Number},
        {"controlProtocol", Type::Number},
        {"dataDirectory", Type::String},
        {"hostBackend", Type::ObjectOrNull},
        {"expanded", Type::Bool},
        {"tab", Type::String},
        {"enabledTabs", Type::Array},
        {"visibleTab", Type::StringOrNull},
        {"settingsVisible", Type::Bool},
        {"preferences", Type::Object},
        {"updates", Type::Object},
        {"media", Type::Object},
        {"artworkAvailable", Type::Bool},
        {"playbackClock", Type::Object},
        {"compactMediaVisible", Type::Bool},
        {"compactActivity", Type::String},
        {"compactActivities", Type::Array},
        {"dismissedCompactActivities", Type::Array},
        {"compactDismissTarget", Type::StringOrNull},
        {"compactDismissActivity", Type::StringOrNull},
        {"compactRestoreTarget", Type::StringOrNull},
        {"compactRestoreActivity", Type::StringOrNull},
        {"mediaPeekVisible", Type::Bool},
        {"mediaPeekRemaining", Type::NumberOrNull},
        {"hud", Type::ObjectOrNull},
        {"hudRemaining", Type::NumberOrNull},
        {"physicalNotch", Type::Object},
        {"displaySelection", Type::Object},
        {"nativeWindows", Type::Array},
        {"systemReduceMotion", Type::Bool},
        {"mediaTextMotion", Type::Array},
        {"playbackIndicatorMotion", Type::Array},
        {"artworkTransitionMotion", Type::Array},
        {"timerProgressMotion", Type::Array},
        {"timerClock", Type::Object},
        {"system", Type::Object},
        {"events", Type::Array},
        {"calendarAuthorization", Type::String},
        {"selectedCalendarDate", Type::String},
        {"calendarActivity", Type::Object},
        {"files", Type::Array},
        {"timer", Type::Object},
        {"notifications", Type::Array},
        {"weather", Type::Object},
        {"weatherPresentation", Type::Object},
        {"weatherStatus", Type::Object},
        {"travel", Type::Object},
        {"waveform", Type::Object},
        {"notificationMirror", Type::String},
        {"loginItemStatus", Type::String},
        {"errors", Type::Array},
        {"notices", Type::Array},
    };
    return table;
}

} // namespace

QStringList ControlStateMembers::problems(const QJsonObject &state)
{
    QStringList found;
    // A map silently drops a repeated key, so a name entered twice in place of another shows up as
    // 58. Adding or removing a member means changing this number too.
    if (members().size() != 59)
        found.append(QStringLiteral("the table lists %1 members").arg(members().size()));
    for (const auto &[key, type] : members()) {
        if (!state.contains(key)) {
            // Only absence is excused: a calendarActivity that is present but null is still
            // reported as the wrong type.
            if (key != QLatin1StringView("calendarActivity"))
                found.append(key + QStringLiteral(" is missing"));
        } else if (!hasType(state.value(key), type)) {
            found.append(key + QStringLiteral(" has the wrong type"));
        }
    }
    for (auto it = state.begin(); it != state.end(); ++it) {
        // commandStatus may come along without being required, and its type is not checked.
        if (members().count(it.key()) == 0 && it.key() != QLatin1StringView("commandStatus"))
            found.append(it.key() + QStringLiteral(" is unexpected"));
    }
    return found;
}
