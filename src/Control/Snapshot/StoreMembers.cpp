#include "Control/Snapshot/SnapshotMembers.h"
#include "Store/Store.h"

#include <QtCore/QJsonArray>

namespace {

template<class E> QJsonArray names(const QList<E> &values)
{
    QJsonArray array;
    for (E value : values)
        array.append(toString(value));
    return array;
}

QJsonValue optionalText(const std::optional<QString> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

template<class E> QJsonValue optionalName(const std::optional<E> &value)
{
    return value ? QJsonValue(toString(*value)) : QJsonValue(QJsonValue::Null);
}

} // namespace

void SnapshotMembers::addStore(DevelopmentSnapshot &snapshot)
{
    snapshot.add(QStringLiteral("expanded"), [](const Context &c, SnapshotEncoder &) { return c.store.isExpanded(); });
    snapshot.add(QStringLiteral("tab"),
                 [](const Context &c, SnapshotEncoder &) { return toString(c.store.selectedTab()); });
    snapshot.add(QStringLiteral("enabledTabs"),
                 [](const Context &c, SnapshotEncoder &) { return names(c.store.enabledTabs()); });
    snapshot.add(QStringLiteral("visibleTab"),
                 [](const Context &c, SnapshotEncoder &) { return optionalName(c.store.visibleTab()); });
    snapshot.add(QStringLiteral("settingsVisible"),
                 [](const Context &c, SnapshotEncoder &) { return c.store.settingsVisible(); });
    snapshot.add(QStringLiteral("preferences"),
                 [](const Context &c, SnapshotEncoder &encoder) { return encoder.record(c.store.preferences()); });

    snapshot.add(QStringLiteral("compactMediaVisible"),
                 [](const Context &c, SnapshotEncoder &) { return c.store.compactMediaVisible(); });
    snapshot.add(QStringLiteral("compactActivity"),
                 [](const Context &c, SnapshotEncoder &) { return toString(c.store.compactActivity()); });
    snapshot.add(QStringLiteral("compactActivities"),
                 [](const Context &c, SnapshotEncoder &) { return names(c.store.availableCompactActivities()); });
    snapshot.add(QStringLiteral("dismissedCompactActivities"),
                 [](const Context &c, SnapshotEncoder &) { return names(c.store.dismissedCompactActivities()); });
    // Reading the target gives the item on show its token, which a dismissal must echo.
    snapshot.add(QStringLiteral("compactDismissTarget"),
                 [](const Context &c, SnapshotEncoder &) { return optionalText(c.store.compactDismissTarget()); });
    snapshot.add(QStringLiteral("compactDismissActivity"),
                 [](const Context &c, SnapshotEncoder &) { return optionalName(c.store.compactDismissActivity()); });
    snapshot.add(QStringLiteral("compactRestoreTarget"),
                 [](const Context &c, SnapshotEncoder &) { return optionalText(c.store.compactRestoreTarget()); });
    snapshot.add(QStringLiteral("compactRestoreActivity"),
                 [](const Context &c, SnapshotEncoder &) { return optionalName(c.store.compactRestoreActivity()); });

    snapshot.add(QStringLiteral("mediaPeekVisible"),
                 [](const Context &c, SnapshotEncoder &) { return c.store.showsMediaPeek(); });
    snapshot.add(QStringLiteral("mediaPeekRemaining"), [](const Context &c, SnapshotEncoder &encoder) {
        return encoder.optionalNumber(c.store.mediaPeekRemaining());
    });
    snapshot.add(QStringLiteral("hud"), [](const Context &c, SnapshotEncoder &encoder) {
        const std::optional<HUD> &hud = c.store.hud();
        return hud ? encoder.record(*hud) : QJsonValue(QJsonValue::Null);
    });
    snapshot.add(QStringLiteral("hudRemaining"), [](const Context &c, SnapshotEncoder &encoder) {
        return encoder.optionalNumber(c.store.hudRemaining());
    });

    snapshot.add(QStringLiteral("notificationMirror"),
                 [](const Context &c, SnapshotEncoder &) { return c.store.mirroringStatus(); });
    snapshot.add(QStringLiteral("loginItemStatus"),
                 [](const Context &c, SnapshotEncoder &) { return c.store.loginItemStatus(); });

    // The store's own error comes first in "errors".
    snapshot.addError([](const Context &c) { return c.store.lastError(); });
    snapshot.addNotice([](const Context &c) { return c.store.lastNotice(); });
}
