#pragma once

#include "Models/Tab.h"

#include <QtCore/QString>
#include <QtCore/QVariant>

#include <functional>

class Store;
class QMenu;
class QObject;
class QWidget;

// The panels' context menu: expand or collapse, the enabled tabs, dismissing or restoring the
// compact activity, and the settings window. Builds the menu as it stands now and runs its
// items against the store, each only while `actionsAllowed` says the panels may act.
class PanelContextMenu final
{
    Q_DISABLE_COPY_MOVE(PanelContextMenu)
public:
    PanelContextMenu(Store &store, std::function<bool()> actionsAllowed);

    // The menu title of a tab: its raw text with an upper-case first letter.
    static QString tabTitle(Tab tab);

    // The menu as it would show now (items in order), a child of `parent` when given, else the
    // caller's. Its items act once it has closed, while `context` lives.
    QMenu *make(QWidget *parent, const QObject *context);

    void toggle();
    void select(const QVariant &representedObject);
    void dismiss(const QVariant &representedObject);
    void restore(const QVariant &representedObject);
    void settings();

private:
    Store &m_store;
    std::function<bool()> m_actionsAllowed;
};
