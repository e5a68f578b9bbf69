#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtGui/QPalette>

#include <functional>
#include <optional>

class QMenu;
class QPoint;
class QWidget;

// Menus and popovers that open from the panel. The panel is black whatever the desktop's
// appearance, so what opens from it is dark too, instead of a light menu over a dark panel.
class PanelMenu final
{
public:
    PanelMenu() = delete;

    // One entry of a menu: without a title a divider, with children a submenu.
    struct Entry
    {
        QString title{};
        QString symbol{}; // drawn before the title when set
        bool enabled = true;
        std::optional<bool> checked{}; // set: the entry is a choice that is on or off
        std::function<void()> run{};
        // Runs inside the user's click instead, for work that needs the click itself: a Wayland
        // compositor takes a clipboard write only with the input serial of the click that asked
        // for it. It must leave the menu and the view that opened it in place.
        bool runsInClick = false;
        QList<Entry> children{};
    };

    // base with the dark window, text and control colours of the panel's popups.
    static QPalette palette(const QPalette &base);
    // Gives a popover opened from the panel (or a view that is dark wherever it is placed) that
    // palette as a whole, so every control and text in it reads light on dark.
    static void darken(QWidget *popup);
    // A new menu in that palette; its submenus made here get it too.
    static QMenu *make(QWidget *parent);
    // A new menu of these entries. A chosen entry runs once the menu has closed, on a later turn
    // of the event loop, so it may rebuild or delete the view that opened the menu; one that
    // runs in the click runs at once.
    static QMenu *make(const QList<Entry> &entries, QWidget *parent);
    // Opens the menu at a global position; it deletes itself once closed.
    static void popup(QMenu *menu, const QPoint &position);
};
