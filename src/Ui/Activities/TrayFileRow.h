#pragma once

#include "Models/ActivityModels.h"
#include "Ui/Common/PanelMenu.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QIcon>
#include <QtWidgets/QWidget>

#include <functional>

class IconButton;
class QAbstractButton;
class QMenu;
class TrayPanel;

// One file of the tray: its icon and name, and the actions on that file (open, reveal, drag
// out, remove) as buttons and in a context menu. An entry whose access was lost shows a hint to
// add it again and offers only removal; one whose open or show waits for a share says so. The row keeps no state: the tray surface builds it anew
// from each published tray.
class TrayFileRow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrayFileRow)

public:
    using MenuEntry = PanelMenu::Entry;

    static constexpr int CornerRadius = 9;
    static constexpr int IconSide = 25;

    // The panel must outlive the row.
    TrayFileRow(const TrayFile &file, TrayPanel &tray, QWidget *parent = nullptr);

    const TrayFile &file() const { return m_file; }
    QAbstractButton *openButton() const { return m_open; }
    IconButton *revealButton() const { return m_reveal; }
    IconButton *removeButton() const { return m_remove; }

    // Says under the name that an open or show of the file waits for these shares (none: it
    // says nothing), in place, so that a click on the row is never lost to a rebuild.
    void setWaitingFor(const QStringList &shares);

    QList<MenuEntry> menuEntries() const;
    QMenu *makeMenu(QWidget *parent) const;

    // What an unavailable row says under its name: a file handed over is being added.
    static QString hint(const TrayFile &file);
    static QString pendingHint();
    static QString unavailableHint();
    // The icon a row shows for the file, known without reading it.
    static QIcon iconFor(const TrayFile &file);
    // The open button's accessibility label and tooltip for a file.
    static QString openLabel(const TrayFile &file);
    static QString openToolTip(const TrayFile &file);

protected:
    void paintEvent(QPaintEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void reveal();

    TrayFile m_file;
    TrayPanel &m_tray;
    QAbstractButton *m_open = nullptr;
    IconButton *m_reveal = nullptr;
    IconButton *m_remove = nullptr;
};
