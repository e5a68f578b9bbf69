/*
 * Shows a bell whose symbol and label follow the controller's notifications, and opens them as a
 * menu on click. notificationsChanged runs render(), which touches the bell alone; the menu is
 * built afresh per click from entries(), so an open menu keeps the texts it was made with.
 */
#include "Ui/Activities/MivoNotificationButton.h"

#include "Services/Activities/ActivityController.h"
#include "Ui/Common/MivoIconButton.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QMenu>

MivoNotificationButton::MivoNotificationButton(ActivityController &activities, QWidget *parent)
    : QWidget(parent),
      m_activities(activities)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_button = new MivoIconButton(QStringLiteral("bell"), QStringLiteral("Notifications"), 13, false, this);
    row->addWidget(m_button);
    connect(m_button, &MivoIconButton::clicked, this, [this] {
        QMenu *menu = makeMenu(this);
        // popup() returns at once, so the menu has to delete itself; otherwise each click would
        // leave another one parented to this widget.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_button->mapToGlobal(QPoint(0, m_button->height())));
    });
    connect(&activities, &ActivityController::notificationsChanged, this, [this] { render(); });
    render();
}

QStringList MivoNotificationButton::entries() const
{
    QStringList entries;
    const QList<MivoNotification> &notifications = m_activities.notifications();
    for (qsizetype i = 0; i < notifications.size() && i < MaximumEntries; ++i) {
        const MivoNotification &n = notifications.at(i);
        entries.append(n.body.isEmpty() ? n.title : n.title + QStringLiteral(" — ") + n.body);
    }
    if (entries.isEmpty()) {
        entries.append(QStringLiteral("No notifications"));
    }
    return entries;
}

QMenu *MivoNotificationButton::makeMenu(QWidget *parent) const
{
    auto *menu = new QMenu(parent);
    // entries() is never empty because of its placeholder line, so the controller is asked
    // instead; the placeholder is then shown disabled.
    const bool none = m_activities.notifications().isEmpty();
    // Taken by value because replace() edits in place: "R&D" becomes "R&&D" and is displayed as
    // "R&D".
    for (QString entry : entries()) {
        // Menu texts take "&" as a mnemonic marker; outside text must show as it is.
        QAction *action = menu->addAction(entry.replace(QLatin1Char('&'), QStringLiteral("&&")));
        action->setEnabled(!none);
    }
    return menu;
}

void MivoNotificationButton::render()
{
    const bool waiting = !m_activities.notifications().isEmpty();
    m_button->setSymbol(waiting ? QStringLiteral("bell.badge") : QStringLiteral("bell"));
    // The number covers all notifications: with 15 the label says 15 while the menu stops at 12.
    m_button->setLabel(waiting ? QStringLiteral("Notifications (%1)").arg(m_activities.notifications().size())
                               : QStringLiteral("Notifications"));
}
