/*
 * Builds dark popup menus by overriding colour roles on a copy of the palette they start with.
 * Roles not set here keep their value from the base.
 */
#include "Ui/Common/MivoPanelMenu.h"

#include "Ui/Common/MivoNotchStyle.h"

#include <QtWidgets/QMenu>

QPalette MivoPanelMenu::palette(const QPalette &base)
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
    QColor disabled(Qt::white);
    disabled.setAlphaF(MivoNotchStyle::disabledOpacity);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        dark.setColor(role, Qt::white);
        // Setting a role without a group writes it for all groups, so the disabled shade has to
        // come after the plain white.
        dark.setColor(QPalette::Disabled, role, disabled);
    }
    return dark;
}

QMenu *MivoPanelMenu::make(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setPalette(palette(menu->palette()));
    // The parent, when given, owns the menu and deletes it; closing the menu does not.
    return menu;
}
