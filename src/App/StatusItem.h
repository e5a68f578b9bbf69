#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QImage>

class QDBusServiceWatcher;
class QMenu;
class QSystemTrayIcon;

// The status item in the desktop's tray: a monochrome symbol drawn light on a dark panel and
// dark on a light one, with the status menu on either click.
//
// A tray that starts after the program still gets the item. On X11 the item is made at once and
// the toolkit docks it whenever a tray (XEmbed) takes the tray selection. Elsewhere only a
// StatusNotifierItem host can show it, and the toolkit decides once, as the item is made,
// whether one is there; so the item is made when the host's watcher appears on the session bus.
class StatusItem final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StatusItem)
public:
    // `menu` must outlive the item.
    explicit StatusItem(QMenu *menu, QObject *parent = nullptr);
    ~StatusItem() override;

    // The tray's item, once made.
    QSystemTrayIcon *trayIcon() const { return m_icon; }
    // Whether a tray shows the item now.
    bool isShown() const;
    void hide();

    // The symbol's name in the icon theme, where the desktop's host recolours it itself.
    static QString symbolicIconName();
    // The symbol's colour on a panel of this colour.
    static QColor inkOn(const QColor &panel);
    // The symbol on a transparent image of `size` logical pixels.
    static QImage symbol(QSize size, const QColor &ink, qreal devicePixelRatio = 1.0);

    static constexpr const char *WatcherService = "org.kde.StatusNotifierWatcher";

private:
    void make();

    QPointer<QMenu> m_menu;
    QSystemTrayIcon *m_icon = nullptr;
    QDBusServiceWatcher *m_watcher = nullptr;
    bool m_hostPresent = false;
    bool m_hidden = false;
};
