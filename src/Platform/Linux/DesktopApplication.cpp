/*
 * Picks from one scan's entries, in their order of precedence, the applications to offer and the
 * paths still waiting for an answer.
 */
#include "Platform/Linux/DesktopApplication.h"

#include <QtCore/QSet>

QList<DesktopApplication> DesktopApplicationScan::applications() const
{
    QList<DesktopApplication> offered;
    QSet<QString> decided;
    for (const DesktopEntryState &entry : entries) {
        if (!entry.answer.answered || decided.contains(entry.identifier))
            continue;
        // Recorded even without an application, so a hidden entry also hides later ones of its
        // identifier.
        decided.insert(entry.identifier);
        if (entry.answer.application)
            offered.append(*entry.answer.application);
    }
    return offered;
}

QStringList DesktopApplicationScan::unanswered() const
{
    QStringList paths;
    for (const DesktopEntryState &entry : entries) {
        if (!entry.answer.answered)
            paths.append(entry.path);
    }
    return paths;
}
