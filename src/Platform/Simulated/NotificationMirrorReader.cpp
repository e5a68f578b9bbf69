/*
 * Searches a window's accessibility tree for a banner and turns its texts into a title and a body.
 * bannerText walks breadth first until an element has the banner subrole, then hands it to text,
 * which starts a second walk there and gathers static texts. Both walks draw on the same element
 * count, read count and deadline, which are never refilled, so a long search leaves less for the
 * texts. Each element goes through enter before it is read, as that charges it and sets its
 * time-out.
 */
#include "Platform/Simulated/NotificationMirrorReader.h"

#include "Base/Clock.h"
#include "Platform/NotificationFeed.h"
#include "Platform/Simulated/SimulatedAccessibility.h"

#include <QtCore/QStringList>

#include <algorithm>
#include <deque>
#include <utility>

namespace {

// Counted from the window at 0. An element at depth 6 is still read, but its children are not
// asked for.
constexpr int MaximumDepth = 6;
constexpr int MaximumChildren = 16;
constexpr int MaximumStrings = 16;

QString bannerSubrole() { return QStringLiteral("AXNotificationCenterBanner"); }

// The order is the preference: firstText stops at the first attribute with text, so a title is
// read only when the value gives nothing.
const QStringList &staticTextAttributes()
{
    static const QStringList names{QStringLiteral("AXValue"), QStringLiteral("AXTitle"),
                                   QStringLiteral("AXDescription")};
    return names;
}

const QStringList &bannerAttributes()
{
    static const QStringList names{QStringLiteral("AXTitle"), QStringLiteral("AXDescription")};
    return names;
}

bool isContainerRole(const QString &role)
{
    return role == u"AXGroup" || role == u"AXWindow" || role == u"AXScrollArea" || role == u"AXLayoutArea";
}

using Queue = std::deque<std::pair<AccessibilityElement, int>>;

} // namespace

NotificationMirrorReader::NotificationMirrorReader(SimulatedAccessibility &accessibility, const Clock &clock,
                                                   int nodeBudget, int readBudget, double deadline)
    : m_accessibility(accessibility),
      m_clock(clock),
      m_nodeBudget(nodeBudget),
      m_readBudget(readBudget),
      m_deadline(deadline)
{
}

// The deadline is fixed here, so the time runs from construction and not from the first read. A
// reader made at uptime 100 starts no read from 100.15 on.
NotificationMirrorReader::NotificationMirrorReader(SimulatedAccessibility &accessibility, const Clock &clock)
    : NotificationMirrorReader(accessibility, clock, DefaultNodeBudget, DefaultReadBudget,
                               clock.uptimeSeconds() + DefaultTimeBudget)
{
}

QString NotificationMirrorReader::normalized(const QString &text) { return NotificationFeed::normalized(text); }

bool NotificationMirrorReader::mayRead() const { return m_readBudget >= 1 && m_clock.uptimeSeconds() < m_deadline; }

std::optional<QString> NotificationMirrorReader::string(const AccessibilityElement &element, const QString &attribute)
{
    if (!mayRead())
        return std::nullopt;
    // Charged before the call, so a read that fails costs as much as one that succeeds. The caller
    // cannot tell a spent budget from an error or a missing text.
    --m_readBudget;
    const AccessibilityReading reading = m_accessibility.copyAttributeValue(element, attribute);
    if (reading.error != AccessibilityError::success || !reading.text)
        return std::nullopt;
    return normalized(*reading.text);
}

QList<AccessibilityElement> NotificationMirrorReader::children(const AccessibilityElement &element)
{
    // Needs element budget as well as a read, since children that cannot be visited are not worth
    // asking for. It also keeps the count requested below at 1 or more.
    if (!mayVisit())
        return {};
    --m_readBudget;
    // Asked with a maximum count, never in full: a huge list costs the other process, not us.
    AccessibilityReading reading = m_accessibility.copyAttributeValues(element, QStringLiteral("AXChildren"), 0,
                                                                       std::min(m_nodeBudget, MaximumChildren));
    if (reading.error != AccessibilityError::success || !reading.elements)
        return {};
    QList<AccessibilityElement> found = std::move(*reading.elements);
    // A service that answers with more than it was asked for is held to the count.
    if (found.size() > std::min(m_nodeBudget, MaximumChildren))
        found.resize(std::min(m_nodeBudget, MaximumChildren));
    return found;
}

bool NotificationMirrorReader::enter(const AccessibilityElement &element, QList<AccessibilityElement> &visited)
{
    // Keeps a tree that links back to itself from being walked in circles. The list belongs to one
    // walk, so a found banner is charged once by bannerText and again by text.
    if (visited.contains(element))
        return false;
    visited.append(element);
    --m_nodeBudget;
    m_accessibility.setMessagingTimeout(element, ElementTimeout);
    return true;
}

std::optional<QString> NotificationMirrorReader::firstText(const AccessibilityElement &element,
                                                           const QStringList &attributes)
{
    for (const QString &attribute : attributes) {
        const std::optional<QString> value = string(element, attribute);
        if (value && !value->isEmpty())
            return value;
    }
    return std::nullopt;
}

std::optional<NotificationMirrorReader::Banner> NotificationMirrorReader::bannerText(const AccessibilityElement &window)
{
    // A visited element costs at most two reads here, subrole and children, so 96 elements use up
    // to 192 of the default 256 reads.
    Queue queue{{window, 0}};
    QList<AccessibilityElement> visited;
    while (!queue.empty()) {
        if (!mayVisit())
            return std::nullopt;
        // Moved out before the pop, which destroys the front entry.
        auto [element, depth] = std::move(queue.front());
        queue.pop_front();
        if (!enter(element, visited))
            continue;

        // The first banner decides, even when it yields nothing: a second one is not looked for.
        if (string(element, QStringLiteral("AXSubrole")) == bannerSubrole())
            return text(element, depth);
        if (depth < MaximumDepth) {
            for (AccessibilityElement &child : children(element))
                queue.emplace_back(std::move(child), depth + 1);
        }
    }
    return std::nullopt;
}

std::optional<NotificationMirrorReader::Banner> NotificationMirrorReader::text(const AccessibilityElement &banner,
                                                                               int depth)
{
    // Starts at the banner's own depth, so the limit still counts from the window: a banner at
    // depth 4 leaves two levels below it.
    Queue queue{{banner, depth}};
    QList<AccessibilityElement> visited;
    QStringList strings;
    while (!queue.empty()) {
        // Stops without discarding, so the texts gathered so far still make a banner.
        if (!mayVisit() || strings.size() >= MaximumStrings)
            break;
        auto [element, level] = std::move(queue.front());
        queue.pop_front();
        if (!enter(element, visited))
            continue;

        // A role that cannot be read becomes empty, which is neither static text nor a container,
        // so nothing below that element is visited.
        const QString role = string(element, QStringLiteral("AXRole")).value_or(QString());
        if (role == u"AXStaticText") {
            // Repeated texts are kept once: "Mail", "Mail", "Hello" leaves two strings, in the
            // order they were met.
            if (const std::optional<QString> value = firstText(element, staticTextAttributes());
                value && !strings.contains(*value))
                strings.append(*value);
        }
        // Only containers are descended into: a button's own texts are not the banner's.
        if (level < MaximumDepth && isContainerRole(role)) {
            for (AccessibilityElement &child : children(element))
                queue.emplace_back(std::move(child), level + 1);
        }
    }

    // The banner's own attributes serve only when no static text was found. These reads are
    // budgeted too, so after a spent budget or a passed deadline they give nothing.
    if (strings.isEmpty()) {
        if (const std::optional<QString> own = firstText(banner, bannerAttributes()))
            strings.append(*own);
    }
    const auto texts = NotificationFeed::titleAndBody(strings);
    if (!texts)
        return std::nullopt;
    return Banner{texts->first, texts->second};
}
