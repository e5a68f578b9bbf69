/*
 * Shows the file tray and takes files into it, by drop or by a file dialog. The tray panel holds
 * the data: user actions become commands to it, and its signals bring render(), which rebuilds the
 * whole column from the tray's current values. The drag highlight is the surface's own state,
 * changed in place and read again by each rebuild. The file dialog runs beside all this, and a
 * single pointer tells which dialog, if any, may still add files.
 */
#include "Ui/Activities/FileSurface.h"

#include "Store/TrayPanel.h"
#include "Ui/Activities/TrayFileRow.h"
#include "Ui/Common/ClearScroll.h"
#include "Ui/Common/Font.h"
#include "Ui/Common/IconButton.h"
#include "Ui/Common/LayoutRows.h"
#include "Ui/Common/NotchStyle.h"
#include "Ui/Common/OutermostLoop.h"
#include "Ui/Common/PillButton.h"
#include "Ui/Common/PlainLabel.h"
#include "Ui/Common/ShareWaitRow.h"
#include "Ui/Common/SymbolLabel.h"
#include "Ui/Common/ToolTip.h"

#include <QtCore/QMimeData>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QTextLayout>
#include <QtGui/QWindow>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const QColor &mint() { return NotchStyle::systemMint(); }

// Shared by the empty state's title and the list's footer, both when they are built and when a
// drag arrives.
QString releaseText() { return QStringLiteral("Release to add files"); }

// A plain text cut to at most two lines at the width it is given, the second line elided;
// the whole text is its tooltip.
class TwoLineLabel final : public QLabel
{
public:
    // The text is kept in m_full because painting and measuring use that copy, not QLabel's own
    // text. The Ignored policy lets the layout make the label narrower than its hint, so a long
    // message never widens the panel.
    TwoLineLabel(const QString &text, QWidget *parent) : QLabel(parent), m_full(text)
    {
        setTextFormat(Qt::PlainText);
        setToolTip(ToolTip::plain(text));
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setMinimumWidth(0);
    }

    // Layouts ask this first; without it they would take the height hinted for a width of 200 at
    // every width.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return int(std::ceil(lines(width).size() * lineHeight())); }
    QSize sizeHint() const override { return QSize(200, heightForWidth(200)); }
    QSize minimumSizeHint() const override { return QSize(0, int(std::ceil(lineHeight()))); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::WindowText));
        // Broken again at the current width by the same function that heightForWidth() uses, so
        // the painted lines fit the height that was reserved.
        const QStringList shown = lines(width());
        for (qsizetype i = 0; i < shown.size(); ++i)
            painter.drawText(QRectF(0, i * lineHeight(), width(), lineHeight()), Qt::AlignLeft | Qt::AlignVCenter,
                             shown.at(i));
    }

private:
    qreal lineHeight() const { return QFontMetricsF(font()).height(); }

    // Breaks the text at the given width into no more than two strings. At a generous width
    // "a\nb\nc" gives "a" and "b c": the first line ends at the first break, and everything after
    // it is joined with spaces and elided to fit.
    QStringList lines(int width) const
    {
        QString text = m_full;
        // QTextLayout breaks at the line separator character, not at a newline. The swap is one
        // character for one, so positions in the layout remain positions in this string.
        text.replace(QLatin1Char('\n'), QChar::LineSeparator);
        QTextLayout layout(text, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        QStringList out;
        // A label not laid out yet may have no width; 1 keeps the line breaking on a positive one.
        const qreal w = std::max(1, width);
        while (out.size() < 2) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(w);
            if (out.size() == 1) {
                // The second line takes the rest, elided.
                const QString rest = text.mid(line.textStart()).replace(QChar::LineSeparator, QLatin1Char(' '));
                out.append(QFontMetricsF(font()).elidedText(rest, Qt::ElideRight, w));
                break;
            }
            // Trimming removes the space or separator the line was broken at.
            out.append(text.mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
        return out;
    }

    QString m_full;
};

} // namespace

FileSurface::FileSurface(TrayPanel &tray, QWidget *parent) : QWidget(parent), m_tray(tray)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAcceptDrops(true);
    setAccessibleName(QStringLiteral("File tray. Drop files to add them."));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(Margin, Margin, Margin, Margin);
    m_column->setSpacing(8);
    // Each of these can change which rows exist, so the column is rebuilt. The values the signals
    // carry are dropped, since render() reads the tray itself.
    connect(&tray, &TrayPanel::filesChanged, this, &FileSurface::render);
    connect(&tray, &TrayPanel::lastErrorChanged, this, &FileSurface::render);
    connect(&tray, &TrayPanel::waitingForChanged, this, &FileSurface::render);
    // Said in the rows as they are: a rebuild under the pointer would lose a click.
    connect(&tray, &TrayPanel::actionsWaitingChanged, this, [this] {
        for (TrayFileRow *row : rows())
            row->setWaitingFor(m_tray.actionWaitingFor(row->file().id));
    });
    // The signals tell only of later changes; the tray may already hold files or an error.
    render();
}

// The dialog is a child of the window, not of this surface, so it would otherwise stay open after
// the surface has gone.
FileSurface::~FileSurface() { cancelPicker(); }

QFileDialog *FileSurface::filePicker() const { return m_filePicker; }

QString FileSurface::countText(qsizetype count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" file") : QStringLiteral(" files"));
}

// The rows built so far, which can be fewer than the tray's files. Without a list m_rows is null
// and the result is empty; the layout's closing stretch has no widget, so the cast skips it.
QList<TrayFileRow *> FileSurface::rows() const
{
    QList<TrayFileRow *> out;
    for (int i = 0; m_rows && i < m_rows->count(); ++i) {
        if (auto *row = qobject_cast<TrayFileRow *>(m_rows->itemAt(i)->widget()))
            out.append(row);
    }
    return out;
}

QList<QWidget *> FileSurface::headerControls() const { return m_headerControls; }

// Rebuilds everything below the margins. All pointers into the old content are reset first,
// because setDropTargeted(), rows() and appendRows() test them to learn what is on screen. A long
// list therefore starts again at its top with the first batch. The drag highlight is not reset, so
// a rebuild in the middle of a drag keeps it.
void FileSurface::render()
{
    LayoutRows::clear(m_column);
    m_emptyState = nullptr;
    m_emptySymbol = nullptr;
    m_emptyTitle = nullptr;
    m_count = nullptr;
    m_headerControls.clear();
    m_list = nullptr;
    m_rows = nullptr;
    m_rowCount = 0;
    m_footer = nullptr;
    m_errorRow = nullptr;
    m_errorLabel = nullptr;
    m_waitRow = nullptr;
    m_waitLabel = nullptr;
    if (m_tray.files().isEmpty())
        buildEmpty();
    else
        buildList();
    // These rows come after either form of the tray, the wait above the error; both can show at
    // once.
    if (const QStringList shares = m_tray.waitingFor(); !shares.isEmpty())
        buildWait(shares);
    if (const std::optional<QString> error = m_tray.lastError())
        buildError(*error);
}

// The two stretches centre the stack in the height left over. Symbol and title are chosen by the
// drag state here and must match the texts and colours in setDropTargeted().
void FileSurface::buildEmpty()
{
    m_emptyState = new QWidget(this);
    auto *stack = new QVBoxLayout(m_emptyState);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(9);
    stack->addStretch(1);
    m_emptySymbol = new SymbolLabel(m_dropTargeted ? QStringLiteral("tray.and.arrow.down.fill")
                                                   : QStringLiteral("tray.and.arrow.down"),
                                    m_dropTargeted ? mint() : QColor::fromRgbF(1, 1, 1, 0.4f), 28, m_emptyState);
    stack->addWidget(m_emptySymbol, 0, Qt::AlignHCenter);
    m_emptyTitle = PlainLabel::make(m_dropTargeted ? releaseText() : QStringLiteral("Keep files within reach"),
                                    Font::system(13, QFont::DemiBold), Qt::white, m_emptyState);
    m_emptyTitle->setObjectName(QStringLiteral("title"));
    stack->addWidget(m_emptyTitle, 0, Qt::AlignHCenter);
    // What the host can do is read once, at build time; the sentence changes only with the next
    // render().
    QLabel *message = PlainLabel::make(m_tray.canSendNearby()
                                           ? QStringLiteral("Drop files here to open, show, or send nearby.")
                                           : QStringLiteral("Drop files here to open or show in their folder."),
                                       Font::system(10), NotchStyle::secondary(), m_emptyState);
    message->setObjectName(QStringLiteral("message"));
    stack->addWidget(message, 0, Qt::AlignHCenter);
    auto *choose = new PillButton(QStringLiteral("Choose Files\u2026"), m_emptyState);
    choose->setObjectName(QStringLiteral("chooseFiles"));
    connect(choose, &PillButton::clicked, this, &FileSurface::chooseFiles);
    stack->addWidget(choose, 0, Qt::AlignHCenter);
    stack->addStretch(1);
    m_column->addWidget(m_emptyState, 1);
}

// Header, scrolling rows and footer, from top to bottom. The header's buttons are collected in a
// list first, so their order on screen is the order of appending, and headerControls() returns
// just those present.
void FileSurface::buildList()
{
    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(6);
    m_count = PlainLabel::make(countText(m_tray.files().size()), Font::system(11, QFont::Medium),
                               NotchStyle::secondary(), this);
    header->addWidget(m_count, 0, Qt::AlignVCenter);
    header->addStretch(1);

    auto *add = new IconButton(QStringLiteral("plus"), QStringLiteral("Add files to tray"), 11, true, this);
    connect(add, &IconButton::clicked, this, &FileSurface::chooseFiles);
    m_headerControls = {add};
    // Only what the host can carry out is offered; the rest of the row works without it.
    if (m_tray.canSendNearby()) {
        auto *nearby = new PillButton(QStringLiteral("Send Nearby"), this);
        nearby->setSymbol(QStringLiteral("airdrop"));
        nearby->setAccessibleName(QStringLiteral("Send tray files to a nearby device"));
        connect(nearby, &PillButton::clicked, this, [this] { m_tray.sendNearby(); });
        m_headerControls.append(nearby);
    }
    if (m_tray.canShare()) {
        auto *shareButton = new IconButton(QStringLiteral("square.and.arrow.up"), QStringLiteral("Share tray files"),
                                           11, true, this);
        connect(shareButton, &IconButton::clicked, this, &FileSurface::share);
        m_headerControls.append(shareButton);
    }
    auto *clear = new IconButton(QStringLiteral("trash"), QStringLiteral("Clear file tray"), 11, true, this);
    // No confirmation: the tray is a scratch area, and its files stay where they are.
    connect(clear, &IconButton::clicked, this, [this] { m_tray.clearFiles(); });
    m_headerControls.append(clear);
    for (QWidget *control : std::as_const(m_headerControls))
        header->addWidget(control, 0, Qt::AlignVCenter);
    m_column->addLayout(header);

    m_list = new QScrollArea(this);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar is hidden but still holds the scroll position and range, which the handler below
    // depends on.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setWidgetResizable(true);
    auto *content = new QWidget;
    m_rows = new QVBoxLayout(content);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(4);
    // Keeps a few rows together at the top; appendRows() counts on this stretch being the last
    // item.
    m_rows->addStretch(1);
    ClearScroll::setContent(m_list, content);
    appendRows();
    // The margin is one viewport height: with a maximum of 1000 and a viewport of 200, scrolling
    // to 800 or beyond builds more. The maximum then grows with the added rows, so the next batch
    // waits for further scrolling.
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // Near the end of what is built, the next batch is made.
        if (m_list && value >= m_list->verticalScrollBar()->maximum() - m_list->viewport()->height())
            appendRows();
    });
    m_column->addWidget(m_list, 1);

    m_footer = PlainLabel::make(m_dropTargeted ? releaseText() : QStringLiteral("Drop more files here"),
                                Font::system(9), NotchStyle::tertiary(), this);
    m_footer->setObjectName(QStringLiteral("footer"));
    m_column->addWidget(m_footer, 0, Qt::AlignHCenter);
}

// Builds rows in batches so that a large tray doesn't create all its widgets at once. m_rowCount
// is both the number of rows made and the index of the next file. That holds only while the file
// list is unchanged, which is why a change of files goes through render() and starts from 0.
void FileSurface::appendRows()
{
    const QList<TrayFile> &files = m_tray.files();
    if (!m_rows || m_rowCount >= files.size())
        return;
    // The last batch may be shorter than RowBatch.
    const qsizetype end = std::min(files.size(), m_rowCount + RowBatch);
    QWidget *content = m_list->widget();
    for (; m_rowCount < end; ++m_rowCount) {
        // Before the closing stretch.
        m_rows->insertWidget(m_rows->count() - 1, new TrayFileRow(files.at(m_rowCount), m_tray, content));
    }
}

// Builds the row that errors and waits share, a symbol, up to two lines of text and a closing
// button, and adds it at the end of the column. `label` must not be null: it receives the text
// label, while the row itself is returned. `end` runs on each click of the button and is
// disconnected with this surface.
QWidget *FileSurface::messageRow(const QString &symbol, const QColor &color, const QString &text,
                                 const QString &endName, const std::function<void()> &end, QLabel **label)
{
    auto *widget = new QWidget(this);
    auto *row = new QHBoxLayout(widget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    auto *lines = new TwoLineLabel(text, widget);
    lines->setFont(Font::system(9));
    QPalette palette = lines->palette();
    palette.setColor(QPalette::WindowText, NotchStyle::secondary());
    lines->setPalette(palette);
    // Painting doesn't need this, but it lets the label's text() return the whole message,
    // including what is elided on screen.
    lines->setText(text);
    // The end symbol is centred in its full-size hit area, so the symbol and the text start
    // lower by half the difference: the first line sits level with the ×, the second below it.
    const int lineHeight = int(std::ceil(QFontMetricsF(lines->font()).height()));
    auto *message = LayoutRows::row(5);
    message->setContentsMargins(0, std::max(0, (IconButton::Extent - lineHeight) / 2), 0, 0);
    message->addWidget(new SymbolLabel(symbol, color, 11, widget), 0, Qt::AlignTop);
    message->addWidget(lines, 1, Qt::AlignTop);
    row->addLayout(message, 1);
    auto *button = new IconButton(QStringLiteral("xmark"), endName, 8, true, widget);
    button->setObjectName(QStringLiteral("dismiss"));
    connect(button, &IconButton::clicked, this, end);
    row->addWidget(button, 0, Qt::AlignTop);
    m_column->addWidget(widget);
    *label = lines;
    return widget;
}

// Dismissing only clears the error in the tray. The row is not removed here; it goes when
// lastErrorChanged brings the next render().
void FileSurface::buildError(const QString &text)
{
    m_errorRow = messageRow(
        QStringLiteral("exclamationmark.circle"), NotchStyle::systemOrange(), text,
        QStringLiteral("Dismiss file action error"), [this] { m_tray.setLastError(std::nullopt); }, &m_errorLabel);
    m_errorRow->setObjectName(QStringLiteral("errorRow"));
}

QString FileSurface::waitingText(const QStringList &shares) { return ShareWaitRow::text(shares); }

// As with the error, the button acts on the tray alone, and the row stays until waitingForChanged
// brings a rebuild.
void FileSurface::buildWait(const QStringList &shares)
{
    m_waitRow = messageRow(
        QStringLiteral("ellipsis.circle"), NotchStyle::secondary(), waitingText(shares), QStringLiteral("Stop waiting"),
        [this] { m_tray.stopWaiting(); }, &m_waitLabel);
    m_waitRow->setObjectName(QStringLiteral("waitRow"));
}

// Changes the existing widgets instead of calling render(), so the list keeps its rows and scroll
// position while a drag passes over. Every drag move ends up here, so an unchanged state returns
// at once.
void FileSurface::setDropTargeted(bool targeted)
{
    if (targeted == m_dropTargeted)
        return;
    m_dropTargeted = targeted;
    if (m_footer)
        m_footer->setText(targeted ? releaseText() : QStringLiteral("Drop more files here"));
    if (m_emptyState) {
        m_emptySymbol->setSymbol(targeted ? QStringLiteral("tray.and.arrow.down.fill")
                                          : QStringLiteral("tray.and.arrow.down"));
        m_emptySymbol->setColor(targeted ? mint() : QColor::fromRgbF(1, 1, 1, 0.4f));
        m_emptyTitle->setText(targeted ? releaseText() : QStringLiteral("Keep files within reach"));
    }
    // The fill and the dashed border are painted by this widget itself, from the flag just set.
    update();
}

// Returns whether anything was handed to the tray, which decides if the drop is accepted. Two
// files and a web link add the two files and return true; a web link alone returns false and
// leaves the tray untouched.
bool FileSurface::dropURLs(const QList<QUrl> &urls)
{
    QList<QUrl> files;
    for (const QUrl &url : urls) {
        // Web links and other locations are not files: left out without a word.
        if (url.isLocalFile())
            files.append(url);
    }
    if (files.isEmpty())
        return false;
    m_tray.addFiles(files);
    return true;
}

// Opens one dialog at a time: while m_filePicker is set, further clicks do nothing. Every way out,
// finished, cancelled or refused, has to clear it, or the button would stay dead.
void FileSurface::chooseFiles()
{
    if (m_filePicker)
        return;
    auto *dialog = new QFileDialog(window(), QStringLiteral("Add to File Tray"));
    m_filePicker = dialog;
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Add Files"));
    // Blocking the panel, which makes way for it meanwhile (DesktopWindowRole): the dialog
    // itself asks for no place above other windows.
    dialog->setWindowModality(Qt::WindowModal);
    // Only as a sheet of the open panel; elsewhere there is no window to attach it to.
    if (!isVisible() || window() == this || !window()->windowHandle()) {
        // This dialog was never opened, so no loop can be running inside it and it can be deleted
        // directly.
        m_filePicker = nullptr;
        delete dialog;
        m_tray.setLastError(QStringLiteral("Open the file tray before choosing files."));
        return;
    }
    // A guarded pointer: it turns null if the dialog is destroyed first, for example together with
    // its window.
    const QPointer<QFileDialog> weak(dialog);
    connect(dialog, &QDialog::finished, this, [this, weak](int result) {
        if (weak)
            pickerFinished(weak, result);
    });
    // Returns at once; the choice arrives later through finished.
    dialog->open();
}

void FileSurface::pickerFinished(QFileDialog *dialog, int result)
{
    // A completion for a dialog this surface no longer waits for is stale.
    if (m_filePicker != dialog)
        return;
    // Cleared before the files are added, so the surface is ready for another dialog whatever
    // addFiles() sets off.
    m_filePicker = nullptr;
    // Its end may come from inside a loop of its own (its message box, its menu) being ended.
    OutermostLoop::deleteLater(dialog);
    // The dialog is still read here, so the deletion asked for above has to be a deferred one.
    if (result == QDialog::Accepted) {
        const QList<QUrl> chosen = dialog->selectedUrls();
        if (!chosen.isEmpty())
            m_tray.addFiles(chosen);
    }
}

// Closes the dialog without adding anything. Called on hiding and on destruction, often with no
// dialog open, and then it does nothing.
void FileSurface::cancelPicker()
{
    // Cleared first, so the cancelled dialog's completion finds no match and adds nothing.
    QFileDialog *dialog = m_filePicker;
    m_filePicker = nullptr;
    if (!dialog) {
        return;
    }
    // What the dialog shows over itself runs a loop of its own inside the dialog's code: a
    // "File not found" box inside its accept, its list's menu. Each is closed, so its loop
    // returns, and the dialog goes once the loops have.
    const QList<QWidget *> parts = dialog->findChildren<QWidget *>();
    // The search covers all descendants; isWindow() picks out the boxes and menus and leaves the
    // dialog's ordinary controls alone.
    for (QWidget *part : parts) {
        if (part->isWindow() && part->isVisible()) {
            part->hide();
        }
    }
    // Emits finished, so pickerFinished() is entered from here and returns at its first test.
    dialog->reject();
    OutermostLoop::deleteLater(dialog);
}

// Hands the tray the window and this surface's rectangle in that window's coordinates, so the
// picker can open beside it. A surface of 300 by 200 placed at 20, 40 gives exactly that
// rectangle. Where the surface is itself the window, null is passed in place of the window.
void FileSurface::share()
{
    QWindow *handle = window()->windowHandle();
    if (!isVisible()) {
        m_tray.setLastError(
            QStringLiteral("The file tray must be visible before sharing. Open the tray and try again."));
        return;
    }
    m_tray.shareFiles(window() == this ? nullptr : handle, QRect(mapTo(window(), QPoint(0, 0)), size()));
}

// Fill first, without a pen, then the dashed border over it. A drag raises the opacity of both and
// turns the border mint.
void FileSurface::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(1, 1, 1, m_dropTargeted ? 0.08f : 0.025f));
    painter.drawRoundedRect(area, CornerRadius, CornerRadius);
    // Stroked inside the edge: the 1-point line's centre runs half a point in.
    QColor border = m_dropTargeted ? mint() : QColor(Qt::white);
    border.setAlphaF(m_dropTargeted ? 0.7f : 0.12f);
    QPen pen(border, 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    // Dash lengths count in pen widths; with a pen of 1 this is 4 points drawn and 4 left open.
    pen.setDashPattern({4, 4});
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The radius shrinks by the same half point as the rectangle, which keeps the border's corners
    // parallel to the fill's.
    painter.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), CornerRadius - 0.5, CornerRadius - 0.5);
}

// Neither the dialog nor the highlight may outlast the visible surface; cleared here, the
// highlight is not still lit when the tray is shown again.
void FileSurface::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    cancelPicker();
    setDropTargeted(false);
}

// Handles all four drag events in one place, so that the highlight goes on and off consistently.
// While the drag moves, only the presence of URLs is checked; whether they are local files is
// decided at the drop. A dragged web link therefore lights the surface up, but its drop is
// ignored.
void FileSurface::takeDrag(QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // An enter is a move that starts the drag's stay.
        auto *drag = static_cast<QDragMoveEvent *>(event);
        if (!drag->mimeData()->hasUrls()) {
            drag->ignore();
            return;
        }
        drag->acceptProposedAction();
        setDropTargeted(true);
        return;
    }
    case QEvent::DragLeave:
        setDropTargeted(false);
        return;
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        // Before the files are added: a rebuild set off by addFiles() reads this flag and would
        // otherwise show the release text again.
        setDropTargeted(false);
        if (dropURLs(drop->mimeData()->urls()))
            drop->acceptProposedAction();
        else
            drop->ignore();
        return;
    }
    default:
        return;
    }
}

void FileSurface::dragEnterEvent(QDragEnterEvent *event) { takeDrag(event); }

void FileSurface::dragMoveEvent(QDragMoveEvent *event) { takeDrag(event); }

void FileSurface::dragLeaveEvent(QDragLeaveEvent *event) { takeDrag(event); }

void FileSurface::dropEvent(QDropEvent *event) { takeDrag(event); }
