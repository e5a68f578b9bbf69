/*
 * Builds a node tree from JSON by recursion and reads single result codes. parseNode starts a
 * counter that the whole tree shares, and parseNodeAt checks one element, calls itself for its
 * children and uses readErrorCode for its "error" key. Each level fills a local node and hands it
 * up only once complete, so a failure anywhere leaves the caller's node untouched. Unknown keys
 * met before such a failure stay in the caller's list.
 */
#include "Platform/Simulated/AccessibilityTreeParser.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// The scenario's short keys for the attributes a tree usually needs.
const std::pair<const char16_t *, const char16_t *> ShortAttributeNames[] = {{u"role", u"AXRole"},
                                                                             {u"subrole", u"AXSubrole"},
                                                                             {u"value", u"AXValue"},
                                                                             {u"title", u"AXTitle"},
                                                                             {u"description", u"AXDescription"}};

// A scenario is trusted input, but a runaway tree should still be refused rather than recursed into.
constexpr int MaximumTreeDepth = 32;
// Counted over the whole tree, root included, and not per level. The count is raised before the
// comparison, so element 10000 passes and 10001 is refused.
constexpr int MaximumTreeNodes = 10000;

} // namespace

bool AccessibilityTreeParser::readErrorCode(const QJsonValue &value, const QString &key, std::optional<qint32> *out,
                                            QString *error)
{
    // QJsonObject::value gives Undefined for a missing key, so callers can pass its result without
    // checking that the key exists.
    if (value.isUndefined())
        return true;
    if (value.isNull()) {
        *out = std::nullopt;
        return true;
    }
    // A value that is no number becomes NaN, and the range test comes before the cast because
    // converting an out-of-range double is undefined. 1.5 is refused, since its truncation is 1.
    const double number = value.toDouble(std::nan(""));
    if (!value.isDouble() || number != std::trunc(number) || number < -2147483648.0 || number > 2147483647.0) {
        *error = QStringLiteral("\"%1\" must be a whole number or null").arg(key);
        return false;
    }
    *out = qint32(number);
    return true;
}

// The counter must be the same one through the whole recursion, and `where` must be empty or end
// in a dot, as keys are appended to it directly.
bool AccessibilityTreeParser::parseNodeAt(const QJsonValue &value, int depth, int *count, const QString &where,
                                          SimulatedAccessibilityNode *out, QStringList *unknownKeys, QString *error)
{
    if (!value.isObject()) {
        *error = QStringLiteral("an element must be an object");
        return false;
    }
    // Tested before the children are looked at, which is what bounds the recursion. The root has
    // depth 0, so an element at depth 32 passes and its child is refused.
    if (depth > MaximumTreeDepth || ++*count > MaximumTreeNodes) {
        *error = QStringLiteral("an element tree may be at most %1 deep and hold at most %2 elements")
                     .arg(MaximumTreeDepth)
                     .arg(MaximumTreeNodes);
        return false;
    }
    const QJsonObject object = value.toObject();
    SimulatedAccessibilityNode node;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QString key = it.key();
        if (key == u"children") {
            if (!it->isArray()) {
                *error = QStringLiteral("\"children\" must be a list");
                return false;
            }
            const QJsonArray children = it->toArray();
            for (qsizetype i = 0; i < children.size(); ++i) {
                SimulatedAccessibilityNode parsed;
                // The prefix grows with each level: an unknown key "x" in the third child of the
                // first child is reported as "children.0.children.2.x" after the caller's own
                // prefix.
                if (!parseNodeAt(children.at(i), depth + 1, count, QStringLiteral("%1children.%2.").arg(where).arg(i),
                                 &parsed, unknownKeys, error))
                    return false;
                node.children.append(std::move(parsed));
            }
        } else if (key == u"attributes") {
            if (!it->isObject()) {
                *error = QStringLiteral("\"attributes\" must be an object");
                return false;
            }
            const QJsonObject attributes = it->toObject();
            for (auto a = attributes.constBegin(); a != attributes.constEnd(); ++a) {
                // A null attribute is left out of the node, as if it had not been written. The
                // short keys below follow the same rule.
                if (!a->isNull())
                    node.attributes.insert(a.key(), *a);
            }
        } else if (key == u"error") {
            if (!readErrorCode(*it, key, &node.error, error))
                return false;
        } else {
            const auto found = std::find_if(std::begin(ShortAttributeNames), std::end(ShortAttributeNames),
                                            [&key](const auto &entry) { return key == entry.first; });
            // An unknown key does not fail the parse, and the list may be null when the caller
            // does not want such keys.
            if (found == std::end(ShortAttributeNames)) {
                if (unknownKeys)
                    unknownKeys->append(where + key);
            } else if (!it->isNull()) {
                node.attributes.insert(QString::fromUtf16(found->second), *it);
            }
        }
    }
    *out = std::move(node);
    return true;
}

bool AccessibilityTreeParser::parseNode(const QJsonValue &value, SimulatedAccessibilityNode *out, QString *error,
                                        QStringList *unknownKeys, const QString &where)
{
    // Starts afresh for every call, so each banner window has the full element allowance to
    // itself.
    int count = 0;
    return parseNodeAt(value, 0, &count, where, out, unknownKeys, error);
}
