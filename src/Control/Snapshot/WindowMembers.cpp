#include "Control/DevelopmentMotion.h"
#include "Control/Snapshot/SnapshotMembers.h"
#include "Store/Store.h"

#include <QtCore/QJsonArray>

namespace {

using SnapshotMembers::Context;
using Window = DevelopmentSnapshot::Window;

QJsonArray windowEntries(const QList<Window> &windows, SnapshotEncoder &encoder)
{
    QJsonArray entries;
    for (const Window &window : windows) {
        if (!window.listed)
            continue;
        QJsonObject entry{
            {QStringLiteral("title"), window.title},
            {QStringLiteral("x"), encoder.number(window.x)},
            {QStringLiteral("y"), encoder.number(window.y)},
            {QStringLiteral("width"), encoder.number(window.width)},
            {QStringLiteral("height"), encoder.number(window.height)},
        };
        if (window.contentHidden)
            entry.insert(QStringLiteral("contentHidden"), *window.contentHidden);
        if (window.displayID)
            entry.insert(QStringLiteral("displayID"), qint64(*window.displayID));
        if (!window.panelRole.isEmpty())
            entry.insert(QStringLiteral("panelRole"), window.panelRole);
        if (!window.pointer.isEmpty())
            entry.insert(QStringLiteral("pointer"), window.pointer);
        entries.append(entry);
    }
    return entries;
}

// The searches of one view kind over the content views of the snapshot's windows.
DevelopmentSnapshot::Member motion(DevelopmentMotion::Kind kind)
{
    return [kind](const Context &c, SnapshotEncoder &) {
        return c.sources.motion ? c.sources.motion->collect(kind, c.contentViews) : QJsonArray();
    };
}

} // namespace

void SnapshotMembers::addWindows(DevelopmentSnapshot &snapshot)
{
    snapshot.add(QStringLiteral("nativeWindows"),
                 [](const Context &c, SnapshotEncoder &encoder) { return windowEntries(c.windows, encoder); });
    snapshot.add(QStringLiteral("mediaTextMotion"), motion(DevelopmentMotion::Kind::mediaText));
    snapshot.add(QStringLiteral("playbackIndicatorMotion"), motion(DevelopmentMotion::Kind::playbackIndicator));
    snapshot.add(QStringLiteral("artworkTransitionMotion"), motion(DevelopmentMotion::Kind::artworkTransition));
    snapshot.add(QStringLiteral("timerClock"), [](const Context &c, SnapshotEncoder &) {
        return QJsonObject{{QStringLiteral("publications"), SnapshotEncoder::counter(c.sources.timerPublications)}};
    });
    snapshot.add(QStringLiteral("timerProgressMotion"), motion(DevelopmentMotion::Kind::timerProgress));
    snapshot.add(QStringLiteral("systemReduceMotion"),
                 [](const Context &c, SnapshotEncoder &) { return c.store.systemReducesMotion(); });
}
