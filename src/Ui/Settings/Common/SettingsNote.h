#pragma once

#include <QtCore/QString>
#include <QtWidgets/QWidget>

class SymbolLabel;
class QLabel;

// A small explanatory line in the caption style and the secondary colour, optionally after a
// symbol in a 15-point column. The text wraps onto as many lines as it needs and is never cut.
class SettingsNote final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsNote)
public:
    explicit SettingsNote(const QString &text, const QString &symbol = QString(), QWidget *parent = nullptr);
    ~SettingsNote() override;

    QString text() const;
    void setText(const QString &text);
    QString symbol() const { return m_symbolName; }
    // Where the text starts, from the leading edge.
    int textOffset() const;

    static constexpr int SymbolColumnWidth = 15;

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyPalette();

    QString m_symbolName;
    SymbolLabel *m_symbol = nullptr;
    QLabel *m_text;
};
