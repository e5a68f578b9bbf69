/*
 * Turns the raw reply bodies of the place search and the route service into places and travel
 * times, or into one sentence of error text. Both readers take the same path: a byte scan bounds
 * the nesting, Qt parses the JSON, and then the shape of the document decides between a result and
 * an error. A broken document or a reported failure ends the reading with text, while a single
 * unusable entry in a list is only left out. The functions share no state, so they can be called
 * in any order.
 */
#include "Platform/Linux/OsmReplies.h"

#include "Base/NumberText.h"
#include "Base/Text.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonParseError>

#include <cmath>

namespace {

constexpr qsizetype MaximumMessageCharacters = 200;

// Outside text on one line: control characters dropped, tabs and line and paragraph breaks made
// spaces.
std::optional<QString> oneLine(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    QString text = Text::fromOutside(value.toString());
    for (QChar &c : text) {
        if (c == u'\t' || c == u'\n' || c == u'\r' || c == u'\u0085' || c == u'\u2028' || c == u'\u2029')
            c = u' ';
    }
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// A missing, non-text or blank detail leaves just the sentence, as in "The place search failed." A
// detail of "Bad query" gives "The place search failed: Bad query." and a full stop already there
// is not doubled.
QString message(const QString &what, const QJsonValue &detail)
{
    const std::optional<QString> text = oneLine(detail);
    if (!text)
        return what + u'.';
    QString said = Text::leadingCharacters(*text, MaximumMessageCharacters);
    if (!said.endsWith(u'.'))
        said += u'.';
    return what + QStringLiteral(": ") + said;
}

// Nominatim writes coordinates as decimal texts; a number is taken as well.
std::optional<double> degrees(const QJsonValue &value)
{
    if (value.isDouble())
        return value.toDouble();
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    // Overlong text is refused before the number parser sees it.
    if (text.size() > 32)
        return std::nullopt;
    const std::optional<double> number = NumberText::parseC(text);
    if (!number || !std::isfinite(*number))
        return std::nullopt;
    return number;
}

// Writes `error` only when it returns nothing, so callers read it only then; the pointer must not
// be null.
std::optional<QJsonDocument> parsed(const QByteArray &body, QString *error, const QString &what)
{
    if (!OsmReplies::withinDepth(body, OsmReplies::MaximumDepth)) {
        *error = what + QStringLiteral(" is nested too deeply.");
        return std::nullopt;
    }
    QJsonParseError failure;
    const QJsonDocument document = QJsonDocument::fromJson(body, &failure);
    if (failure.error != QJsonParseError::NoError) {
        *error = what + QStringLiteral(" is not valid JSON.");
        return std::nullopt;
    }
    return document;
}

} // namespace

// Counts open brackets without matching their kinds; malformed text is left for the JSON parser to
// refuse. With a maximum of 2, "[[1]]" passes and "[[[1]]]" fails at its third bracket.
bool OsmReplies::withinDepth(const QByteArray &json, int maximum)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : json) {
        if (inString) {
            // A backslash shields exactly one following byte, so an escaped quote does not end the
            // string and brackets after it stay uncounted.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maximum)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

std::variant<QList<MapItem>, QString> OsmReplies::places(const QByteArray &body)
{
    const QString what = QStringLiteral("The place search's answer");
    QString error;
    const std::optional<QJsonDocument> document = parsed(body, &error, what);
    if (!document)
        return error;
    if (document->isObject()) {
        // Nominatim reports a refused query as {"error": text} or {"error": {"message": text}}.
        const QJsonValue failure = document->object().value(u"error");
        if (failure.isObject())
            return message(QStringLiteral("The place search failed"), failure.toObject().value(u"message"));
        // Without an "error" member the value is undefined, and the message falls back to the bare
        // sentence.
        return message(QStringLiteral("The place search failed"), failure);
    }
    if (!document->isArray())
        return what + QStringLiteral(" is not a list of places.");

    QList<MapItem> items;
    for (const QJsonValue &entry : document->array()) {
        // The limit counts kept places, so skipped entries do not use it up.
        if (items.size() == MaximumPlaces)
            break;
        if (!entry.isObject())
            continue;
        const QJsonObject place = entry.toObject();
        const std::optional<double> latitude = degrees(place.value(u"lat"));
        const std::optional<double> longitude = degrees(place.value(u"lon"));
        if (!latitude || !longitude)
            continue;
        MapItem item;
        item.coordinate = MapCoordinate{*latitude, *longitude};
        // Either text may be absent; the coordinate alone is enough to keep the place.
        item.placemarkTitle = oneLine(place.value(u"display_name"));
        item.name = oneLine(place.value(u"name"));
        items.append(item);
    }
    return items;
}

std::variant<QList<double>, QString> OsmReplies::travelTimes(const QByteArray &body)
{
    const QString what = QStringLiteral("The route service's answer");
    QString error;
    const std::optional<QJsonDocument> document = parsed(body, &error, what);
    if (!document)
        return error;
    if (!document->isObject())
        return what + QStringLiteral(" is not an object.");
    const QJsonObject answer = document->object();
    const QJsonValue codeValue = answer.value(u"code");
    if (!codeValue.isString())
        return what + QStringLiteral(" has no result code.");
    const QString code = codeValue.toString();
    // No road near a point, or none between them: a route the service could not find.
    if (code == u"NoRoute" || code == u"NoSegment")
        return QList<double>();
    // Tested after the two codes above, which yield an empty list instead of an error.
    if (code != u"Ok")
        return message(QStringLiteral("The route service failed"), answer.value(u"message"));
    const QJsonValue routes = answer.value(u"routes");
    if (!routes.isArray())
        return what + QStringLiteral(" has no routes.");
    QList<double> times;
    for (const QJsonValue &route : routes.toArray()) {
        // An entry that is not an object reads as an empty one and so has no duration. Skipped
        // routes leave no gap, so a position in the result need not match the route's position in
        // the answer.
        const QJsonValue duration = route.toObject().value(u"duration");
        if (duration.isDouble())
            times.append(duration.toDouble());
    }
    return times;
}
