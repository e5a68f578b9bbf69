/*
 * Presents one tray file as a rounded row: a wide open button that doubles as a drag source,
 * buttons to reveal and remove, and a context menu with the same three actions. Actions go to the
 * tray by the file's id. The row works from the copy of the file it was built with, and
 * setWaitingFor() changes just the waiting text afterwards. Static helpers choose the icon and
 * wording from that copy, so painted hint, tooltip and accessible name agree.
 */
#include "Ui/Activities/TrayFileRow.h"

#include "Store/TrayPanel.h"
#include "Ui/Common/Font.h"
#include "Ui/Common/IconButton.h"
#include "Ui/Common/NotchStyle.h"
#include "Ui/Common/PanelMenu.h"
#include "Ui/Common/ShareWaitRow.h"
#include "Ui/Common/ToolTip.h"

#include <QtCore/QMimeData>
#include <QtCore/QMimeDatabase>
#include <QtCore/QPointer>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QDrag>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileIconProvider>
#include <QtWidgets/QHBoxLayout>

#include <algorithm>

namespace {

// The open button: icon, name (and the hint while unavailable) over the row's free width. While
// the file is available it is also where the file is dragged out from.
class OpenButton final : public QAbstractButton
{
public:
    // `waiting`: the shares an action on the file waits on.
    OpenButton(const TrayFile &file, const QStringList &waiting, QWidget *parent)
        : QAbstractButton(parent),
          m_file(file)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFocusPolicy(Qt::TabFocus);
        // An unavailable file leaves the button disabled, so it cannot be clicked open; its
        // tooltip and hint then explain why.
        setEnabled(file.isAvailable);
        setToolTip(ToolTip::plain(TrayFileRow::openToolTip(file)));
        // Looked up once here, because both painting and the drag pixmap use it.
        m_icon = TrayFileRow::iconFor(file);
        setWaiting(waiting);
    }

    // Sets the hint and the accessible name together. For an unavailable file the waiting text is
    // stored but not spoken, as openLabel() already ends in the hint that is shown instead; for an
    // available one it follows the label after a comma.
    void setWaiting(const QStringList &waiting)
    {
        m_waiting = waiting.isEmpty() ? QString() : ShareWaitRow::text(waiting);
        setAccessibleName(m_waiting.isEmpty() || !m_file.isAvailable
                              ? TrayFileRow::openLabel(m_file)
                              : TrayFileRow::openLabel(m_file) + QStringLiteral(", ") + m_waiting);
        update();
    }

    QSize sizeHint() const override { return QSize(120, TrayFileRow::IconSide); }
    QSize minimumSizeHint() const override { return QSize(TrayFileRow::IconSide, TrayFileRow::IconSide); }

protected:
    // The whole label area takes clicks.
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

    void mousePressEvent(QMouseEvent *event) override
    {
        // Remembered before the base class handles the press, as the origin from which
        // mouseMoveEvent() measures the drag distance.
        m_pressPoint = event->position().toPoint();
        QAbstractButton::mousePressEvent(event);
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        // Anything short of a real drag stays with the base class, so ordinary clicks keep
        // working. With a start distance of 10, a move by 6 across and 3 down adds up to 9 and is
        // still a click; 6 and 4 make 10 and start the drag.
        if (!(event->buttons() & Qt::LeftButton) || !m_file.isAvailable
            || (event->position().toPoint() - m_pressPoint).manhattanLength() < QApplication::startDragDistance()) {
            QAbstractButton::mouseMoveEvent(event);
            return;
        }
        // A drag, not a click: the button lets go and the file's location leaves with the drag,
        // as stored (no access is restored for it).
        setDown(false);
        // The drag takes ownership of the mime data once it is set, so neither object is deleted
        // here.
        auto *drag = new QDrag(this);
        auto *data = new QMimeData;
        data->setUrls({m_file.url});
        drag->setMimeData(data);
        drag->setPixmap(m_icon.pixmap(TrayFileRow::IconSide, TrayFileRow::IconSide));
        // Only copying is offered, so a drop target is not given the choice of moving the file out
        // of its place.
        drag->exec(Qt::CopyAction);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const int side = TrayFileRow::IconSide;
        const QRect iconRect(0, (height() - side) / 2, side, side);
        m_icon.paint(&painter, iconRect, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);

        const QFont nameFont = Font::system(11, QFont::Medium);
        const QFont hintFont = Font::system(9);
        const QFontMetricsF nameMetrics(nameFont);
        const QFontMetricsF hintMetrics(hintFont);
        const qreal left = side + 8;
        // At the minimum width, which is just the icon's side, the 8 of spacing would make this
        // -8; the floor of 0 keeps the text rectangles and the eliding valid.
        const qreal width = std::max<qreal>(0, this->width() - left);
        // Unavailable, the row asks for the file again; waiting, it says for what.
        const QString hint = !m_file.isAvailable ? TrayFileRow::hint(m_file) : m_waiting;
        // The hint adds its height and a gap of 2 only when there is one, so a lone name sits
        // centred and a pair is centred as a block. The same 2 is used again when moving down to
        // the hint.
        const qreal block = nameMetrics.height() + (hint.isEmpty() ? 0 : 2 + hintMetrics.height());
        qreal top = (height() - block) / 2;
        painter.setFont(nameFont);
        painter.setPen(QColor::fromRgbF(1, 1, 1, isDown() ? 0.6f : 0.92f));
        // Cut in the middle so that both the start of a long name and its extension remain
        // readable.
        painter.drawText(QRectF(left, top, width, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         nameMetrics.elidedText(m_file.name, Qt::ElideMiddle, width));
        if (!hint.isEmpty()) {
            top += nameMetrics.height() + 2;
            painter.setFont(hintFont);
            // Orange marks a file that cannot be opened now, the quieter secondary colour one that
            // is merely waiting.
            painter.setPen(m_file.isAvailable ? NotchStyle::secondary() : NotchStyle::systemOrange());
            painter.drawText(QRectF(left, top, width, hintMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                             hintMetrics.elidedText(hint, Qt::ElideRight, width));
        }
        if (hasFocus()) {
            painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.5f), 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        }
    }

private:
    TrayFile m_file;
    QString m_waiting;
    QIcon m_icon;
    QPoint m_pressPoint;
};

} // namespace

TrayFileRow::TrayFileRow(const TrayFile &file, TrayPanel &tray, QWidget *parent)
    : QWidget(parent),
      m_file(file),
      m_tray(tray)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(9, 5, 9, 5);
    row->setSpacing(7);

    // The click handlers capture the id by value, and the tray looks the file up by it when the
    // click comes.
    const QUuid id = file.id;
    m_open = new OpenButton(file, tray.actionWaitingFor(id), this);
    connect(m_open, &QAbstractButton::clicked, this, [this, id] { m_tray.openFile(id); });
    row->addWidget(m_open, 1);

    m_reveal = new IconButton(QStringLiteral("folder"),
                              QStringLiteral("Show ") + file.name + QStringLiteral(" in its folder"), 11, true, this);
    // Revealing needs an available file, while the remove button below stays enabled so that an
    // unavailable entry can still be taken out of the tray.
    m_reveal->setEnabled(file.isAvailable);
    connect(m_reveal, &IconButton::clicked, this, &TrayFileRow::reveal);
    row->addWidget(m_reveal);

    m_remove = new IconButton(QStringLiteral("xmark"),
                              QStringLiteral("Remove ") + file.name + QStringLiteral(" from tray"), 9, true, this);
    connect(m_remove, &IconButton::clicked, this, [this, id] { m_tray.removeFile(id); });
    row->addWidget(m_remove);
}

// The cast holds because the constructor puts an OpenButton into m_open; any other button type
// there would break it.
void TrayFileRow::setWaitingFor(const QStringList &shares) { static_cast<OpenButton *>(m_open)->setWaiting(shares); }

QIcon TrayFileRow::iconFor(const TrayFile &file)
{
    // The type's icon from the name alone: looking into the file could hold the panel for as long
    // as a share that stopped answering likes.
    const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName(file.name);
    // The last resort, used when no type matches the name and also when the theme has neither icon
    // of the type.
    const QIcon generic = QFileIconProvider().icon(QAbstractFileIconProvider::File);
    if (types.isEmpty())
        return generic;
    const QMimeType &type = types.constFirst();
    // Tries the exact type's icon, then its broader family, then the plain file icon. For
    // "notes.pdf" that is "application-pdf", then "x-office-document", then the generic one.
    return QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName(), generic));
}

QString TrayFileRow::unavailableHint() { return QStringLiteral("Add this file again to restore access."); }

QString TrayFileRow::pendingHint() { return QStringLiteral("Being added\u2026"); }

// Pending is tested first, so a file still being added is not described as one that has to be
// added again. Callers use this only for files that are not available.
QString TrayFileRow::hint(const TrayFile &file) { return file.pending ? pendingHint() : unavailableHint(); }

// For an available "a.txt" this gives "Open a.txt"; while it is pending, "a.txt, unavailable. "
// followed by the pending hint.
QString TrayFileRow::openLabel(const TrayFile &file)
{
    if (file.isAvailable)
        return QStringLiteral("Open ") + file.name;
    return file.name + QStringLiteral(", unavailable. ") + hint(file);
}

QString TrayFileRow::openToolTip(const TrayFile &file)
{
    // An available file shows its full local path, since the row itself may show the name
    // shortened.
    return file.isAvailable ? file.url.toLocalFile() : hint(file);
}

void TrayFileRow::reveal()
{
    // The tray restores access first and reports in its error text when it cannot.
    m_tray.revealFile(m_file.id);
}

QList<TrayFileRow::MenuEntry> TrayFileRow::menuEntries() const
{
    // The entries run after the menu closed, when the row may already be gone.
    const QPointer<TrayPanel> tray(&m_tray);
    const QUuid id = m_file.id;
    // Turns a tray operation into an action without arguments. It captures copies of the guarded
    // pointer, the id and the member function, and nothing of the row, so it can outlive the row
    // and does nothing once the tray is gone.
    const auto call = [tray, id](void (TrayPanel::*operation)(const QUuid &)) {
        return [tray, id, operation] {
            if (tray)
                (tray.data()->*operation)(id);
        };
    };
    return {
        {.title = QStringLiteral("Open"), .enabled = m_file.isAvailable, .run = call(&TrayPanel::openFile)},
        {.title = QStringLiteral("Show in Folder"), .enabled = m_file.isAvailable, .run = call(&TrayPanel::revealFile)},
        {},
        {.title = QStringLiteral("Remove from Tray"), .run = call(&TrayPanel::removeFile)},
    };
}

// The entries are put together anew for each menu, with their enabled state taken from the row's
// copy of the file.
QMenu *TrayFileRow::makeMenu(QWidget *parent) const { return PanelMenu::make(menuEntries(), parent); }

void TrayFileRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(NotchStyle::surface());
    // Only the background is painted here; the button widgets draw themselves on top of it.
    painter.drawRoundedRect(QRectF(rect()), CornerRadius, CornerRadius);
}

void TrayFileRow::contextMenuEvent(QContextMenuEvent *event) { PanelMenu::popup(makeMenu(this), event->globalPos()); }
