// Feeds arbitrary bytes as a banner window's accessibility tree (JSON, as the simulated host's
// scenario files describe one) to the notification mirror's reader. Whatever the tree holds, the
// reader stays within its budgets and its texts are trimmed.

#include "FuzzSupport.h"
#include "FuzzTarget.h"
#include "Platform/Simulated/NotificationMirrorReader.h"
#include "Platform/Simulated/SimulatedAccessibility.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

using FuzzTargets::check;

TESSARYN_FUZZ_TARGET("notification-mirror")
{
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(FuzzSupport::bytesOf(data, size), &parse);
    if (parse.error != QJsonParseError::NoError)
        return 0;
    SimulatedAccessibility::Node window;
    QString error;
    const QJsonValue root = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    if (!SimulatedAccessibility::parseNode(root, &window, &error))
        return 0;

    FuzzSupport::FixedClock clock;
    FuzzSupport::IdleScheduler scheduler;
    SimulatedAccessibility accessibility(scheduler);
    const std::optional<AccessibilityElement> element = accessibility.openWindow(window);
    check(element.has_value());
    NotificationMirrorReader reader(accessibility, clock);
    const std::optional<NotificationMirrorReader::Banner> banner = reader.bannerText(*element);
    check(accessibility.readCount() <= NotificationMirrorReader::DefaultReadBudget + 1);
    if (banner) {
        check(banner->title == banner->title.trimmed());
        check(banner->body == banner->body.trimmed());
    }
    return 0;
}
