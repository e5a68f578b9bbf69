#include "Ui/Common/PanelMenu.h"

#include "Ui/Common/NotchStyle.h"
#include "Ui/Common/Symbol.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QMenu>

QPalette PanelMenu::palette(const QPalette &base)
{
    QPalette dark = base;
    const QColor window(30, 30, 30);
    dark.setColor(QPalette::Window, window);
    dark.setColor(QPalette::Base, window);
    dark.setColor(QPalette::AlternateBase, QColor(40, 40, 40));
    dark.setColor(QPalette::Button, QColor(60, 60, 60));
    dark.setColor(QPalette::Light, QColor(75, 75, 75));
    dark.setColor(QPalette::Midlight, QColor(66, 66, 66));
    dark.setColor(QPalette::Mid, QColor(45, 45, 45));
    dark.setColor(QPalette::Dark, QColor(20, 20, 20));
    dark.setColor(QPalette::Shadow, Qt::black);
    // A field's hint, dimmer than what is typed, and readable on the dark field.
    dark.setColor(QPalette::PlaceholderText, NotchStyle::secondary());
    QColor disabled(Qt::white);
    disabled.setAlphaF(NotchStyle::disabledOpacity);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        dark.setColor(role, Qt::white);
        dark.setColor(QPalette::Disabled, role, disabled);
    }
    return dark;
}

void PanelMenu::darken(QWidget *popup) { popup->setPalette(palette(popup->palette())); }

QMenu *PanelMenu::make(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    darken(menu);
    return menu;
}

QMenu *PanelMenu::make(const QList<Entry> &entries, QWidget *parent)
{
    QMenu *menu = make(parent);
    for (const Entry &entry : entries) {
        if (entry.title.isEmpty()) {
            menu->addSeparator();
            continue;
        }
        // Menu texts take "&" as a mnemonic marker; titles show as they are.
        QString title = entry.title;
        title.replace(QLatin1Char('&'), QStringLiteral("&&"));
        if (!entry.children.isEmpty()) {
            QMenu *submenu = make(entry.children, menu);
            submenu->setTitle(title);
            submenu->setEnabled(entry.enabled);
            menu->addMenu(submenu);
            continue;
        }
        QAction *action = menu->addAction(title);
        action->setEnabled(entry.enabled && entry.run);
        if (!entry.symbol.isEmpty())
            action->setIcon(Symbol::icon(entry.symbol, menu->palette().color(QPalette::Text)));
        if (entry.checked) {
            action->setCheckable(true);
            action->setChecked(*entry.checked);
        }
        const std::function<void()> run = entry.run;
        const bool inClick = entry.runsInClick;
        // Not on the menu: a menu that deletes itself on closing is gone before a call queued on
        // it would run. The application outlives both; entries guard what they act on.
        QObject::connect(action, &QAction::triggered, action, [run, inClick] {
            if (run && inClick)
                run();
            else if (run)
                QMetaObject::invokeMethod(QCoreApplication::instance(), run, Qt::QueuedConnection);
        });
    }
    return menu;
}

void PanelMenu::popup(QMenu *menu, const QPoint &position)
{
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(position);
}
