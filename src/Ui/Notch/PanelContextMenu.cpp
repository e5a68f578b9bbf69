/*
 * Builds the panel's context menu from what the store holds at the time of the call, and carries
 * out the entry the user picks. Titles, the check mark and targets are fixed while the menu is
 * built; a picked entry then passes through its guard to one of the handlers below. Each handler
 * asks again whether actions are allowed before it touches the store, because the answer may have
 * changed while the menu was open.
 */
#include "Ui/Notch/PanelContextMenu.h"

#include "Store/Store.h"
#include "Ui/Common/PanelMenu.h"
#include "Ui/Notch/NotchView.h"

#include <QtCore/QPointer>
#include <QtWidgets/QMenu>

// The callback must hold a callable: the handlers invoke it without a check, and an empty
// std::function would throw.
PanelContextMenu::PanelContextMenu(Store &store, std::function<bool()> actionsAllowed)
    : m_store(store),
      m_actionsAllowed(std::move(actionsAllowed))
{
}

QString PanelContextMenu::tabTitle(Tab tab)
{
    QString title = toString(tab);
    // at(0) needs a character, so an empty name is returned as it is.
    if (!title.isEmpty()) {
        title[0] = title.at(0).toUpper();
    }
    return title;
}

QMenu *PanelContextMenu::make(QWidget *parent, const QObject *context)
{
    // Each entry runs after the menu has closed, and only while `context` (which owns this) lives.
    const QPointer<const QObject> alive(context);
    // The closures hold a bare `this`, so the test of `alive` must come before any use of it. With
    // a null `context` the entries do nothing.
    const auto guarded = [this, alive](std::function<void(PanelContextMenu &)> action) {
        return [this, alive, action = std::move(action)] {
            if (alive) {
                action(*this);
            }
        };
    };
    QList<PanelMenu::Entry> entries;
    entries.append(
        PanelMenu::Entry{.title = m_store.isExpanded() ? QStringLiteral("Collapse") : QStringLiteral("Expand"),
                         .run = guarded([](PanelContextMenu &menu) { menu.toggle(); })});

    const Tab selected = m_store.selectedTab();
    for (const Tab tab : m_store.enabledTabs()) {
        // The tab travels as its text, which select() parses back and checks again.
        const QString raw = toString(tab);
        entries.append(PanelMenu::Entry{.title = tabTitle(tab),
                                        .checked = tab == selected,
                                        .run = guarded([raw](PanelContextMenu &menu) { menu.select(raw); })});
    }

    const std::optional<CompactActivity> dismissActivity = m_store.compactDismissActivity();
    const std::optional<QString> dismissTarget = m_store.compactDismissTarget();
    // Both the activity, which names the entry, and the target, which it acts on, are needed. The
    // target is copied, so a later change in the store does not redirect an entry already shown.
    if (dismissActivity && dismissTarget) {
        const QString target = *dismissTarget;
        entries.append(PanelMenu::Entry{.title = QStringLiteral("Dismiss ") + NotchView::activityName(*dismissActivity)
                                            + QStringLiteral(" Activity"),
                                        .run = guarded([target](PanelContextMenu &menu) { menu.dismiss(target); })});
    }
    const std::optional<CompactActivity> restoreActivity = m_store.compactRestoreActivity();
    const std::optional<QString> restoreTarget = m_store.compactRestoreTarget();
    if (restoreActivity && restoreTarget) {
        const QString target = *restoreTarget;
        entries.append(PanelMenu::Entry{.title = QStringLiteral("Restore ") + NotchView::activityName(*restoreActivity)
                                            + QStringLiteral(" Activity"),
                                        .run = guarded([target](PanelContextMenu &menu) { menu.restore(target); })});
    }

    entries.append(PanelMenu::Entry{});
    entries.append(
        {.title = QStringLiteral("Settings…"), .run = guarded([](PanelContextMenu &menu) { menu.settings(); })});

    QMenu *menu = PanelMenu::make(entries, parent);
    menu->setTitle(QStringLiteral("Tessaryn"));
    // By default QMenu hides separators at either end and merges adjacent ones; this keeps them as
    // they were added.
    menu->setSeparatorsCollapsible(false);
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
    // toString() would also convert other types, such as a number, so the type is tested first.
    if (!m_actionsAllowed() || representedObject.typeId() != QMetaType::QString) {
        return;
    }
    Tab tab = Tab::media;
    // The tab may have been disabled since the menu was built. The starting value of `tab` is not
    // used unless parsing succeeds.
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
