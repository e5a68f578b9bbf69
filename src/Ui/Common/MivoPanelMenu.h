#pragma once

#include <QtGui/QPalette>

class QMenu;
class QWidget;

// Menus and popovers that open from the panel. The panel is black whatever the desktop's
// appearance, so what opens from it is dark too, instead of a light menu over a dark panel.
class MivoPanelMenu final
{
public:
    MivoPanelMenu() = delete;

    // base with the dark window, text and control colours of the panel's popups.
    static QPalette palette(const QPalette &base);
    // A new menu in that palette; its submenus made here get it too.
    static QMenu *make(QWidget *parent);
};
