#pragma once

#include "Platform/Simulated/AccessibilityElements.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

class Clock;
class SimulatedAccessibility;

// Finds the banner in a window the notification service has just created and takes a title and
// a body from its visible texts. It walks another process's tree with synchronous calls, so
// everything one reader does draws on one budget of visited elements, attribute reads and time;
// once that is spent it yields what it has. Make a fresh reader for every attempt.
class NotificationMirrorReader final
{
public:
    struct Banner
    {
        QString title;
        QString body;
        bool operator==(const Banner &) const = default;
    };

    static constexpr int DefaultNodeBudget = 96;
    static constexpr int DefaultReadBudget = 256;
    static constexpr double DefaultTimeBudget = 0.15;
    // Messaging time-out of every element the reader visits, in seconds.
    static constexpr double ElementTimeout = 0.04;

    // No read starts once the clock's uptime reaches `deadline` (seconds). The service and the
    // clock must outlive the reader.
    NotificationMirrorReader(SimulatedAccessibility &accessibility, const Clock &clock, int nodeBudget, int readBudget,
                             double deadline);
    // The default budgets, with the deadline 0.15 seconds from now.
    NotificationMirrorReader(SimulatedAccessibility &accessibility, const Clock &clock);

    // The banner's title and body, searched breadth first from the window.
    std::optional<Banner> bannerText(const AccessibilityElement &window);
    // The title and body from the texts under a found banner at that depth below its window.
    std::optional<Banner> text(const AccessibilityElement &banner, int depth);
    // One budgeted read of a text attribute, normalised.
    std::optional<QString> string(const AccessibilityElement &element, const QString &attribute);
    // One budgeted read of at most 16 children.
    QList<AccessibilityElement> children(const AccessibilityElement &element);

    int nodeBudget() const { return m_nodeBudget; }
    int readBudget() const { return m_readBudget; }

    // The first 512 characters, with every run of whitespace made one space and none at the ends.
    static QString normalized(const QString &text);

private:
    bool mayRead() const;
    bool mayVisit() const { return mayRead() && m_nodeBudget >= 1; }
    // Visits an element not visited before in this walk: it costs one element of the budget and
    // gets the short time-out. False for a repeat, which costs nothing.
    bool enter(const AccessibilityElement &element, QList<AccessibilityElement> &visited);
    // The first non-empty text among the attributes, each read spending the budget.
    std::optional<QString> firstText(const AccessibilityElement &element, const QStringList &attributes);

    SimulatedAccessibility &m_accessibility;
    const Clock &m_clock;
    int m_nodeBudget;
    int m_readBudget;
    double m_deadline;
};
