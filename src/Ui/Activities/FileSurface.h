#pragma once

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class IconButton;
class PillButton;
class SymbolLabel;
class TrayFileRow;
class QFileDialog;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class TrayPanel;

// The files tab: a dashed drop zone holding either an invitation to add files or the tray's
// files under a header with the tray-wide actions (add, AirDrop, share, clear), and under either
// the activities' current error with a dismiss button. Files dropped on it or picked in
// the file dialog go to the tray panel; the surface keeps no tray data of its own.
class FileSurface final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FileSurface)

public:
    static constexpr int Margin = 10;
    static constexpr int CornerRadius = 14;
    // Rows are made in batches as the list scrolls, so a full tray does not build every row.
    static constexpr int RowBatch = 24;

    // The panel must outlive the surface.
    explicit FileSurface(TrayPanel &tray, QWidget *parent = nullptr);
    ~FileSurface() override;

    bool isDropTargeted() const { return m_dropTargeted; }
    void setDropTargeted(bool targeted);
    // Hands dropped locations to the tray: the file URLs among them, in order, in one call.
    // False (and nothing called) when there are none.
    bool dropURLs(const QList<QUrl> &urls);
    // Answers a drag's enter, move, leave or drop, over the surface or over the open panel around
    // it: one that carries locations is taken and marks the surface while it stays, others are
    // refused.
    void takeDrag(QEvent *event);

    // Opens the file dialog as a sheet of the panel window; does nothing while one is open.
    void chooseFiles();
    // The dialog this surface opened and has not yet heard back from.
    QFileDialog *filePicker() const;
    // Shows the share picker for the whole tray at the surface.
    void share();

    // "1 file", "2 files".
    static QString countText(qsizetype count);

    // Parts shown now (null while not shown).
    QWidget *emptyState() const { return m_emptyState; }
    QLabel *countLabel() const { return m_count; }
    QLabel *footer() const { return m_footer; }
    QWidget *errorRow() const { return m_errorRow; }
    QLabel *errorLabel() const { return m_errorLabel; }
    // "Waiting for <share>…" while a share that stopped answering holds up the tray, with a
    // button that stops waiting.
    QWidget *waitRow() const { return m_waitRow; }
    QLabel *waitLabel() const { return m_waitLabel; }
    static QString waitingText(const QStringList &shares);
    QScrollArea *list() const { return m_list; }
    QList<TrayFileRow *> rows() const;
    // The header's controls, in order: add, AirDrop, share, clear.
    QList<QWidget *> headerControls() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void render();
    void buildEmpty();
    void buildList();
    void buildError(const QString &text);
    void buildWait(const QStringList &shares);
    // A message under the list: a symbol, up to two lines of text and a button that ends it.
    QWidget *messageRow(const QString &symbol, const QColor &color, const QString &text, const QString &endName,
                        const std::function<void()> &end, QLabel **label);
    void appendRows();
    void pickerFinished(QFileDialog *dialog, int result);
    void cancelPicker();

    TrayPanel &m_tray;
    QVBoxLayout *m_column = nullptr;
    bool m_dropTargeted = false;
    QPointer<QFileDialog> m_filePicker;

    QWidget *m_emptyState = nullptr;
    SymbolLabel *m_emptySymbol = nullptr;
    QLabel *m_emptyTitle = nullptr;
    QLabel *m_count = nullptr;
    QList<QWidget *> m_headerControls;
    QScrollArea *m_list = nullptr;
    QVBoxLayout *m_rows = nullptr;
    qsizetype m_rowCount = 0;
    QLabel *m_footer = nullptr;
    QWidget *m_errorRow = nullptr;
    QLabel *m_errorLabel = nullptr;
    QWidget *m_waitRow = nullptr;
    QLabel *m_waitLabel = nullptr;
};
