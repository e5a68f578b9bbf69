#pragma once

#include "Base/Scheduler.h"
#include "Models/ActivityModels.h"
#include "Ui/Notch/WindowShaper.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class Clock;
class IconButton;
class NotificationList;
class NotificationsPanel;
class QScrollArea;

// The bell of the expanded panel's control row. Its symbol shows whether the in-app
// notification queue holds anything; a press opens a popover under it that lists the queue,
// newest first, and a second press (or a click elsewhere) closes it. It only reads the queue.
class NotificationButton final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotificationButton)

public:
    // The panel, clock and scheduler must outlive the button.
    NotificationButton(NotificationsPanel &notifications, const Clock &clock, Scheduler &scheduler,
                       QWidget *parent = nullptr);
    ~NotificationButton() override;

    IconButton *button() const { return m_button; }
    // The popover while it is shown, else null.
    NotificationList *popover() const;
    bool isPresented() const { return m_presented; }
    void setPresented(bool presented);

    // "Notifications, " and the number of entries.
    static QString label(qsizetype count);
    // The entries by date, newest first; equal dates keep their queue order.
    static QList<Notification> sorted(const QList<Notification> &queue);

private:
    void render();

    NotificationsPanel &m_notifications;
    const Clock &m_clock;
    Scheduler &m_scheduler;
    IconButton *m_button = nullptr;
    bool m_presented = false;
    QPointer<NotificationList> m_popover;
};

// The bell's popover: the heading and either "You’re all caught up." or the entries in a
// scroll area at most 230 points high. Each entry shows its title, the time since its date (kept
// current while the popover is open) and its body, all as plain text; another program's
// notification first names its sender, with the sender's icon where the desktop has one. The first rows are built
// at once; those below them follow in later turns of the event loop.
class NotificationList final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotificationList)

public:
    static constexpr int Width = 300;
    static constexpr int Padding = 17;
    static constexpr qreal CornerRadius = 12;
    static constexpr int MaximumListHeight = 230;

    // A top-level popup when parent is null or a window; the caller positions and shows it.
    NotificationList(const Clock &clock, Scheduler &scheduler, QWidget *parent = nullptr,
                     Qt::WindowFlags flags = Qt::Popup | Qt::FramelessWindowHint);

    void setNotifications(const QList<Notification> &queue);

    // What a user reads, top to bottom: the heading, then the empty text or per entry its
    // sender (when shown), title, relative date and body.
    QStringList texts() const;
    bool isEmptyState() const { return m_entries.isEmpty(); }
    QWidget *scrollArea() const;
    // Whether every entry has its row yet.
    bool isComplete() const { return m_builtRows == m_entries.size(); }

Q_SIGNALS:
    void closed();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // Rows built in the turn that sets the entries (more than the list shows at once), and in
    // each later turn until every entry has its row.
    static constexpr qsizetype FirstRows = 12;
    static constexpr qsizetype LaterRows = 16;

    void rebuild();
    void appendRows(qsizetype count);
    void cutToOutline();
    void fitList();
    void refreshDates();

    const Clock &m_clock;
    Scheduler &m_scheduler;
    QList<Notification> m_entries;
    bool m_built = false;
    QWidget *m_content = nullptr;
    QScrollArea *m_scroll = nullptr;
    qsizetype m_builtRows = 0;
    ScheduledTask m_moreRows;
    ScheduledTask m_tick;
    WindowShaper m_shaper;
};
