/*
 * Builds one titled group of a form as a column of header, card and footer. The card is a nested
 * widget that draws its own background and the lines between its rows. Rows handed in are moved
 * onto the card and into its layout, and both the painting and the public row list read them back
 * through one visibility filter, so hiding a row also drops its separator with no bookkeeping.
 */
#include "Ui/Settings/Common/SettingsSection.h"

#include "Ui/Common/LayoutRows.h"
#include "Ui/Settings/Common/SettingsNote.h"
#include "Ui/Settings/Common/SettingsStyle.h"

#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

// The card paints its own fill and separators, so both follow the palette and the rows that show.
class SettingsSection::Card final : public QWidget
{
public:
    explicit Card(QWidget *parent) : QWidget(parent) { }

    QList<QWidget *> visibleRows() const
    {
        QList<QWidget *> rows;
        if (!layout())
            return rows;
        for (int i = 0; i < layout()->count(); ++i) {
            QWidget *row = layout()->itemAt(i)->widget();
            // isVisibleTo tells whether the row would show once the card does, so rows count even
            // before the window is on screen. It takes a non-const ancestor, hence the cast.
            if (row && row->isVisibleTo(const_cast<Card *>(this)))
                rows.append(row);
        }
        return rows;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the one-pixel outline on whole pixels instead of smearing it
        // over two.
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(SettingsStyle::separator(palette()), 1));
        painter.setBrush(SettingsStyle::groupFill(palette()));
        painter.drawRoundedRect(frame, 8, 8);

        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(SettingsStyle::separator(palette()), 1));
        const QList<QWidget *> rows = visibleRows();
        for (qsizetype i = 1; i < rows.size(); ++i) {
            // The middle of the gap: a row whose last pixel is 29 and a next row starting at 46
            // give (29 + 46 + 1) / 2 = 38.
            const int y = (rows[i - 1]->geometry().bottom() + rows[i]->geometry().top() + 1) / 2;
            painter.drawLine(QPoint(12, y), QPoint(width() - 13, y));
        }
    }
};

SettingsSection::SettingsSection(const QString &title, QWidget *parent)
    : QWidget(parent),
      m_title(SettingsStyle::label(title, SettingsStyle::TextStyle::headline, false, this)),
      m_card(new Card(this)),
      m_rows(LayoutRows::column(RowSpacing, m_card)),
      m_footer(SettingsStyle::wrappingLabel(QString(), SettingsStyle::TextStyle::caption, true, this))
{
    m_rows->setContentsMargins(12, 10, 12, 10);
    m_title->setContentsMargins(4, 0, 0, 0);
    m_title->setVisible(!title.isEmpty());
    m_footer->setContentsMargins(4, 0, 4, 0);
    m_footer->hide();

    auto *column = LayoutRows::column(6, this);
    column->addWidget(m_title);
    column->addWidget(m_card);
    column->addWidget(m_footer);
}

SettingsSection::~SettingsSection() = default;

QString SettingsSection::title() const { return m_title->text(); }

void SettingsSection::addRow(QWidget *row)
{
    // Read before setParent, which itself hides the widget. A widget never shown yet also counts
    // as hidden, so the second test is what singles out an explicit hide() by the caller.
    const bool hiddenOnPurpose = row->isHidden() && row->testAttribute(Qt::WA_WState_ExplicitShowHide);
    row->setParent(m_card);
    m_rows->addWidget(row);
    // A widget added to a card on screen stays hidden unless shown.
    if (!hiddenOnPurpose)
        row->show();
}

QWidget *SettingsSection::addNote(const QString &text, const QString &symbol)
{
    auto *note = new SettingsNote(text, symbol, m_card);
    addRow(note);
    return note;
}

void SettingsSection::setFooter(const QString &text)
{
    m_footer->setText(text);
    m_footer->setVisible(!text.isEmpty());
}

QList<QWidget *> SettingsSection::rows() const { return m_card->visibleRows(); }
