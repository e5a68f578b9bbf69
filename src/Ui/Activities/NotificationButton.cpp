/*
 * Turns the notification queue into a bell and a popover listing its entries. The button reads the
 * panel's queue on each change signal and hands it to the popover if one is open; the popover
 * sorts its own copy and rebuilds its rows only when that copy differs. Rows arrive in batches
 * through the scheduler, and each batch resizes the list. Hiding the popover emits closed(), by
 * which the button resets its state, so setPresented() disconnects before hiding one itself. The
 * batch task is cancelled on rebuild, the date tick on hide.
 */
#include "Ui/Activities/NotificationButton.h"

#include "Base/Clock.h"
#include "Models/DateFormat.h"
#include "Store/NotificationsPanel.h"
#include "Store/StoreTexts.h"
#include "Ui/Common/ClearScroll.h"
#include "Ui/Common/CompositorWatch.h"
#include "Ui/Common/Font.h"
#include "Ui/Common/IconButton.h"
#include "Ui/Common/LayoutRows.h"
#include "Ui/Common/NotchStyle.h"
#include "Ui/Common/PanelMenu.h"
#include "Ui/Common/PlainLabel.h"
#include "Ui/Common/WrappingLabel.h"

#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtGui/QIcon>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QScreen>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

constexpr int PopoverGap = 4;

QLabel *wrapping(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new WrappingLabel(text, parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// The sender of another program's notification, where the desktop named it.
std::optional<QString> senderOf(const Notification &entry)
{
    // The generic mirrored source counts as no name, so such an entry gets no sender line, like an
    // in-app one.
    if (!entry.mirrored || entry.source.isEmpty() || entry.source == StoreTexts::mirroredSource())
        return std::nullopt;
    return entry.source;
}

// The sender's icon: a name in the desktop's icon theme, or a small image file a desktop entry
// names by its path; null when neither gives one.
QPixmap senderIcon(const std::optional<QString> &icon, int size, qreal scale)
{
    if (!icon || icon->isEmpty())
        return {};
    if (icon->startsWith(u'/')) {
        // The size is checked before the file is handed to QIcon: a directory, a missing file or
        // one above 1 MiB (1 << 20 bytes) yields a null pixmap, and the row is built without an
        // icon.
        const QFileInfo file(*icon);
        constexpr qint64 MaximumIconFile = 1 << 20;
        if (!file.isFile() || file.size() > MaximumIconFile)
            return {};
        // The size is in logical pixels: 14 at a scale of 2 asks for 28 by 28 device pixels, so
        // the icon stays sharp.
        return QIcon(*icon).pixmap(QSize(size, size), scale);
    }
    return QIcon::fromTheme(*icon).pixmap(QSize(size, size), scale);
}

} // namespace

// --- The bell

NotificationButton::NotificationButton(NotificationsPanel &notifications, const Clock &clock, Scheduler &scheduler,
                                       QWidget *parent)
    : QWidget(parent),
      m_notifications(notifications),
      m_clock(clock),
      m_scheduler(scheduler)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // The count of 0 is a placeholder; render() at the end of the constructor sets the real symbol
    // and label.
    m_button = new IconButton(QStringLiteral("bell"), label(0), 11, true, this);
    row->addWidget(m_button);
    connect(m_button, &IconButton::clicked, this, [this] { setPresented(!m_presented); });
    connect(&notifications, &NotificationsPanel::notificationsChanged, this, [this] { render(); });
    render();
}

// The popover's parent is the window, not the button, so it has to be deleted here. If the window
// deleted it first, the QPointer is already null. Disconnecting first keeps its signals from
// reaching a button that is being destroyed.
NotificationButton::~NotificationButton()
{
    if (m_popover) {
        m_popover->disconnect(this);
        delete m_popover;
    }
}

NotificationList *NotificationButton::popover() const { return m_popover; }

QString NotificationButton::label(qsizetype count)
{
    return QStringLiteral("Notifications, ") + QString::number(count);
}

// Works on a copy, so the panel's queue keeps its own order.
QList<Notification> NotificationButton::sorted(const QList<Notification> &queue)
{
    QList<Notification> entries = queue;
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Notification &a, const Notification &b) { return a.date > b.date; });
    return entries;
}

// Opens or closes the popover; a call that asks for the current state does nothing. The new state
// is stored before any widget is touched.
void NotificationButton::setPresented(bool presented)
{
    if (presented == m_presented)
        return;
    m_presented = presented;
    if (!presented) {
        if (m_popover) {
            NotificationList *popover = m_popover;
            // Forgotten and disconnected before hide(), because hideEvent() emits closed() and the
            // handler below would otherwise run in the middle of this close.
            m_popover = nullptr;
            popover->disconnect(this);
            popover->hide();
            popover->deleteLater();
        }
        return;
    }
    auto *popover = new NotificationList(m_clock, m_scheduler, window());
    m_popover = popover;
    // Filled and sized before it is placed, since the centring and the clamping below need its
    // final width and height.
    popover->setNotifications(m_notifications.queue());
    popover->adjustSize();
    // Centred under the bell, kept on the bell's screen.
    QPoint origin = m_button->mapToGlobal(
        QPoint(m_button->width() / 2 - popover->width() / 2, m_button->height() + PopoverGap));
    if (const QScreen *screen = m_button->screen()) {
        const QRect area = screen->availableGeometry();
        // QRect::right() is the last pixel inside, hence the + 1. On a screen from 0 to 1919, a
        // bell centred at 1900 gives a 300 wide popover the origin 1750, which is clamped to 1919
        // + 1 - 300 = 1620. The inner max keeps the upper bound from falling below the lower one,
        // which std::clamp requires, when the popover is larger than the area; it then starts at
        // the area's left or top edge.
        origin.setX(std::clamp(origin.x(), area.left(), std::max(area.left(), area.right() + 1 - popover->width())));
        origin.setY(std::clamp(origin.y(), area.top(), std::max(area.top(), area.bottom() + 1 - popover->height())));
    }
    popover->move(origin);
    // A popover that closes by itself (a click elsewhere) is no longer presented.
    connect(popover, &NotificationList::closed, this, [this] {
        m_presented = false;
        if (m_popover) {
            // This runs inside the popover's own hideEvent(), so the deletion waits for the event
            // loop; a direct delete would destroy the object whose method is still executing.
            m_popover->deleteLater();
            m_popover = nullptr;
        }
    });
    popover->show();
}

// Brings the bell and an open popover in line with the queue. It runs for every change signal, and
// setNotifications() skips the rebuild when the sorted entries are the same.
void NotificationButton::render()
{
    const QList<Notification> &queue = m_notifications.queue();
    m_button->setSymbol(queue.isEmpty() ? QStringLiteral("bell") : QStringLiteral("bell.badge"));
    m_button->setLabel(label(queue.size()));
    if (m_popover) {
        m_popover->setNotifications(queue);
        m_popover->adjustSize();
    }
}

// --- The popover

NotificationList::NotificationList(const Clock &clock, Scheduler &scheduler, QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags),
      m_clock(clock),
      m_scheduler(scheduler)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // The click that closes the popover is not passed on, so a click on the bell closes it
    // instead of opening it again.
    setAttribute(Qt::WA_NoMouseReplay);
    setFixedWidth(Width);
    // Dark whatever the desktop's appearance, like the panel it opens from.
    PanelMenu::darken(this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(Padding, Padding, Padding, Padding);
    column->setSpacing(12);
    // The popover follows its content's size as rows come and go. The list or the empty text is
    // 266 wide, and two paddings of 17 bring that to the 300 of Width.
    column->setSizeConstraint(QLayout::SetFixedSize);
    QLabel *heading = PlainLabel::make(QStringLiteral("Notifications"), Font::system(13, QFont::DemiBold), Qt::white,
                                       this);
    heading->setObjectName(QStringLiteral("heading"));
    // Added once and kept as item 0; rebuild() clears the column from index 1.
    column->addWidget(heading);
}

bool NotificationList::event(QEvent *event)
{
    // A compositor that starts or stops while the list is open changes what its corners show.
    if (event->type() == CompositorWatch::changeEvent())
        cutToOutline();
    return QWidget::event(event);
}

// Entries are compared after sorting, so a queue that differs only in an order the sort removes
// causes no rebuild. m_built lets the first call through even for an empty queue, which equals the
// initial m_entries and would otherwise never get its empty text.
void NotificationList::setNotifications(const QList<Notification> &queue)
{
    QList<Notification> entries = NotificationButton::sorted(queue);
    if (m_built && entries == m_entries)
        return;
    m_entries = std::move(entries);
    m_built = true;
    rebuild();
}

// Replaces everything below the heading with either the empty text or a new scroll area holding
// the first batch of rows.
void NotificationList::rebuild()
{
    // A batch still pending from the previous entries must not run against the new content.
    m_moreRows.cancel();
    auto *column = static_cast<QVBoxLayout *>(layout());
    LayoutRows::clear(column, 1);
    // These are plain pointers into the widgets just cleared. In the empty state they stay null,
    // which refreshDates() checks and scrollArea() returns.
    m_content = nullptr;
    m_scroll = nullptr;
    m_builtRows = 0;
    const int inner = Width - 2 * Padding;
    if (m_entries.isEmpty()) {
        QLabel *empty = PlainLabel::make(QStringLiteral("You\u2019re all caught up."), Font::system(12),
                                         NotchStyle::secondary(), this);
        empty->setObjectName(QStringLiteral("empty"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setFixedWidth(inner);
        empty->setMinimumHeight(65);
        column->addWidget(empty);
        return;
    }
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll = scroll;
    m_content = new QWidget;
    auto *rows = new QVBoxLayout(m_content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(13);
    // The stretch stays the last item and takes up spare height, so rows keep to the top;
    // appendRows() inserts in front of it.
    rows->addStretch(1);
    // Needs m_content, its layout and m_scroll in place, because appendRows() ends by measuring
    // them in fitList().
    appendRows(FirstRows);
    // Set once sized, so that the scroll area does not size it first.
    ClearScroll::setContent(scroll, m_content);
    column->addWidget(scroll);
}

// Builds up to count further rows, starting at m_builtRows, and schedules the next batch while
// entries remain. With 40 entries the batches end at 12, 28 and 40. It must not be called in the
// empty state, where m_content is null.
void NotificationList::appendRows(qsizetype count)
{
    auto *rows = static_cast<QVBoxLayout *>(m_content->layout());
    // Read once, so all rows of a batch measure their age from the same moment.
    const QDateTime now = m_clock.now();
    const qsizetype end = std::min(m_entries.size(), m_builtRows + count);
    for (; m_builtRows < end; ++m_builtRows) {
        const Notification &entry = m_entries.at(m_builtRows);
        auto *row = new QWidget(m_content);
        auto *lines = new QVBoxLayout(row);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(4);
        const std::optional<QString> sender = senderOf(entry);
        if (sender) {
            auto *from = new QHBoxLayout;
            from->setContentsMargins(0, 0, 0, 0);
            from->setSpacing(5);
            constexpr int IconSize = 14;
            const QPixmap icon = senderIcon(entry.sourceIcon, IconSize, devicePixelRatioF());
            // Without an icon no label is added at all, so the sender's name starts at the row's
            // left edge.
            if (!icon.isNull()) {
                auto *image = new QLabel(row);
                image->setObjectName(QStringLiteral("senderIcon"));
                image->setPixmap(icon);
                image->setFixedSize(IconSize, IconSize);
                from->addWidget(image, 0, Qt::AlignVCenter);
            }
            QLabel *name = PlainLabel::make(*sender, Font::system(10, QFont::Medium), NotchStyle::secondary(), row);
            name->setObjectName(QStringLiteral("sender"));
            from->addWidget(name, 1, Qt::AlignVCenter);
            lines->addLayout(from);
        }
        auto *top = new QHBoxLayout;
        top->setContentsMargins(0, 0, 0, 0);
        top->setSpacing(8);
        QLabel *title = wrapping(entry.title, Font::system(12, QFont::DemiBold), Qt::white, row);
        title->setObjectName(QStringLiteral("title"));
        top->addWidget(title, 1);
        QLabel *date = PlainLabel::make(DateFormat::elapsed(entry.date, now), Font::system(9), NotchStyle::secondary(),
                                        row);
        date->setObjectName(QStringLiteral("date"));
        // Keeps the exact date with the label, so refreshDates() can recompute the text without
        // finding the entry again.
        date->setProperty("date", entry.date);
        // The date keeps its own width and the title, which has the stretch factor, wraps in what
        // is left.
        date->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        top->addWidget(date, 0, Qt::AlignVCenter);
        lines->addLayout(top);
        QLabel *body = wrapping(entry.body, Font::system(11), NotchStyle::secondary(), row);
        body->setObjectName(QStringLiteral("body"));
        lines->addWidget(body);
        // One element for assistive technology, read as the row's texts together.
        row->setAccessibleName((sender ? *sender + QStringLiteral(", ") : QString()) + entry.title
                               + QStringLiteral(", ") + entry.body);
        // Before the closing stretch.
        rows->insertWidget(rows->count() - 1, row);
        // A child created under a visible parent starts hidden, and layouts leave hidden widgets
        // out of their size. Without this, fitList() would miss the rows of a batch added while
        // the popover is open.
        row->show();
    }
    fitList();
    // Rows past the first screenful come in later turns, a few at a time: a full queue would
    // otherwise hold the main thread for longer than a frame.
    if (m_builtRows < m_entries.size()) {
        const QPointer<NotificationList> self(this);
        m_moreRows = m_scheduler.after(Scheduler::Duration::zero(), [self] {
            if (self)
                self->appendRows(LaterRows);
        });
    }
}

void NotificationList::fitList()
{
    // Sized here rather than by the scroll area: the rows wrap to the popover's width, and the
    // list is as high as they are, up to its cap, past which it scrolls.
    const int inner = Width - 2 * Padding;
    // The width left for rows beside the scroll bar; a bar 12 wide would leave 254 of the 266.
    const int narrow = inner - m_scroll->verticalScrollBar()->sizeHint().width();
    // Rows are only ever added: once the list scrolls, it scrolls for good.
    int width = m_content->width() == narrow ? narrow : inner;
    int height = m_content->heightForWidth(width);
    // Measured again after narrowing, since the same text may wrap onto more lines. Rows 400 high
    // at full width therefore get the narrow width and an area 230 high with its bar shown.
    if (width == inner && height > MaximumListHeight) {
        width = narrow;
        height = m_content->heightForWidth(width);
    }
    m_content->resize(width, height);
    m_scroll->setVerticalScrollBarPolicy(width < inner ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    m_scroll->setFixedSize(inner, std::min(height, int(MaximumListHeight)));
}

QWidget *NotificationList::scrollArea() const { return m_scroll; }

void NotificationList::refreshDates()
{
    // In the empty state there are no dates to refresh.
    if (!m_content)
        return;
    const QDateTime now = m_clock.now();
    for (QLabel *date : m_content->findChildren<QLabel *>(QStringLiteral("date")))
        date->setText(DateFormat::elapsed(date->property("date").toDateTime(), now));
}

QStringList NotificationList::texts() const
{
    QStringList texts;
    // Layout order is reading order.
    const std::function<void(const QLayout *)> walk = [&](const QLayout *layout) {
        for (int i = 0; layout && i < layout->count(); ++i) {
            QLayoutItem *item = layout->itemAt(i);
            if (const auto *label = qobject_cast<const QLabel *>(item->widget())) {
                // A label holding a pixmap is the sender's icon and has no text to read.
                if (label->pixmap().isNull())
                    texts.append(label->text());
            } else if (const auto *scroll = qobject_cast<const QScrollArea *>(item->widget())) {
                // The rows hang below the scroll area's content widget, not below the scroll
                // area's own layout.
                if (scroll->widget())
                    walk(scroll->widget()->layout());
            } else if (item->widget()) {
                walk(item->widget()->layout());
            } else {
                // A nested layout is walked in turn; for a spacer such as the closing stretch this
                // is null, and the loop condition ends the walk at once.
                walk(item->layout());
            }
        }
    };
    walk(layout());
    return texts;
}

void NotificationList::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.12f), 1));
    painter.setBrush(palette().color(QPalette::Window));
    // Inset by half a pixel so the 1 wide border falls on whole pixels and is not cut off at the
    // widget's edge. The background attribute leaves the window clear, so this fill is all that
    // lies behind the rows.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), CornerRadius, CornerRadius);
}

void NotificationList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    cutToOutline();
}

void NotificationList::cutToOutline()
{
    // Where no compositor blends the clear corners they show black: the window is cut to its
    // outline then.
    if (isWindow()) {
        // Same rectangle and radius as the painted panel. A list embedded as a child widget is not
        // a window and is left uncut.
        QPainterPath outline;
        outline.addRoundedRect(QRectF(rect()), CornerRadius, CornerRadius);
        m_shaper.apply(this, WindowShaper::region(outline));
    }
}

void NotificationList::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The texts date from when the rows were built, so they are renewed now and not only at the
    // first tick.
    refreshDates();
    // The elapsed times stay current while the popover is open, and only then.
    const QPointer<NotificationList> self(this);
    m_tick = m_scheduler.every(std::chrono::seconds(1), std::chrono::milliseconds(200), [self] {
        if (self)
            self->refreshDates();
    });
}

void NotificationList::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_tick.cancel();
    // Emitted for every hide, whatever caused it, and last, because the button's handler lets go
    // of the popover.
    Q_EMIT closed();
}
