#include "Ui/Notch/PanelContextMenu.h"

#include "Store/Store.h"
#include "Ui/Common/PanelMenu.h"
#include "Ui/Notch/NotchView.h"

#include <QtWidgets/QMenu>

PanelContextMenu::PanelContextMenu(Store &store, std::function<bool()> actionsAllowed)
    : m_store(store),
      m_actionsAllowed(std::move(actionsAllowed))
{
}

QString PanelContextMenu::tabTitle(Tab tab)
{
    QString title = toString(tab);
    if (!title.isEmpty()) {
        title[0] = title.at(0).toUpper();
    }
    return title;
}

std::unique_ptr<QMenu> PanelContextMenu::make(QWidget *parent, const QObject *context)
{
    std::unique_ptr<QMenu> menu(PanelMenu::make(parent));
    menu->setTitle(QStringLiteral("Tessaryn"));
    menu->setSeparatorsCollapsible(false);

    QAction *toggleItem = menu->addAction(m_store.isExpanded() ? QStringLiteral("Collapse") : QStringLiteral("Expand"));
    QObject::connect(toggleItem, &QAction::triggered, context, [this] { toggle(); });

    const Tab selected = m_store.selectedTab();
    for (const Tab tab : m_store.enabledTabs()) {
        QAction *item = menu->addAction(tabTitle(tab));
        item->setData(toString(tab));
        item->setCheckable(true);
        item->setChecked(tab == selected);
        QObject::connect(item, &QAction::triggered, context, [this, item] { select(item->data()); });
    }

    const std::optional<CompactActivity> dismissActivity = m_store.compactDismissActivity();
    const std::optional<QString> dismissTarget = m_store.compactDismissTarget();
    if (dismissActivity && dismissTarget) {
        QAction *item = menu->addAction(QStringLiteral("Dismiss ") + NotchView::activityName(*dismissActivity)
                                        + QStringLiteral(" Activity"));
        item->setData(*dismissTarget);
        QObject::connect(item, &QAction::triggered, context, [this, item] { dismiss(item->data()); });
    }
    const std::optional<CompactActivity> restoreActivity = m_store.compactRestoreActivity();
    const std::optional<QString> restoreTarget = m_store.compactRestoreTarget();
    if (restoreActivity && restoreTarget) {
        QAction *item = menu->addAction(QStringLiteral("Restore ") + NotchView::activityName(*restoreActivity)
                                        + QStringLiteral(" Activity"));
        item->setData(*restoreTarget);
        QObject::connect(item, &QAction::triggered, context, [this, item] { restore(item->data()); });
    }

    menu->addSeparator();
    QAction *settingsItem = menu->addAction(QStringLiteral("Settings…"));
    QObject::connect(settingsItem, &QAction::triggered, context, [this] { settings(); });
    return menu;
}

void PanelContextMenu::toggle()
{
    if (m_actionsAllowed()) {
        m_store.toggleExpanded();
    }
}

void PanelContextMenu::select(const QVariant &representedObject)
{
    if (!m_actionsAllowed() || representedObject.typeId() != QMetaType::QString) {
        return;
    }
    Tab tab = Tab::media;
    if (fromString(representedObject.toString(), &tab) && m_store.enabledTabs().contains(tab)) {
        m_store.selectTab(tab, true);
    }
}

void PanelContextMenu::dismiss(const QVariant &representedObject)
{
    if (m_actionsAllowed() && representedObject.typeId() == QMetaType::QString) {
        m_store.dismissCompactActivity(representedObject.toString());
    }
}

void PanelContextMenu::restore(const QVariant &representedObject)
{
    if (m_actionsAllowed() && representedObject.typeId() == QMetaType::QString) {
        m_store.restoreCompactActivity(representedObject.toString());
    }
}

void PanelContextMenu::settings()
{
    if (m_actionsAllowed()) {
        m_store.openSettings();
    }
}
