#pragma once

#include <QtCore/QString>
#include <QtWidgets/QWidget>

class QLabel;
class QVBoxLayout;

// One section of a settings form in the grouped style: an optional header, the rows on a rounded
// card with a hairline between neighbouring rows, and an optional footer. A row that is hidden
// takes no room and no separator.
class SettingsSection final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsSection)
public:
    explicit SettingsSection(const QString &title = QString(), QWidget *parent = nullptr);
    ~SettingsSection() override;

    QString title() const;
    // The row becomes a child of the card.
    void addRow(QWidget *row);
    // A SettingsNote row.
    QWidget *addNote(const QString &text, const QString &symbol = QString());
    // A caption under the card; empty hides it.
    void setFooter(const QString &text);
    // The visible rows, top to bottom.
    QList<QWidget *> rows() const;

    static constexpr int RowSpacing = 16;

private:
    class Card;

    QLabel *m_title;
    Card *m_card;
    QVBoxLayout *m_rows;
    QLabel *m_footer;
};
