#pragma once

#include <QtCore/QString>
#include <QtWidgets/QWidget>

class SymbolLabel;
class QLabel;
class QScrollArea;

// The orange error banner: a warning symbol and the error sentence, which wraps and can be
// selected and copied, on an orange wash with rounded corners. It is as tall as its text but at
// most MaximumHeight; a longer message scrolls inside the banner instead of pushing the page down.
class SettingsError final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsError)
public:
    explicit SettingsError(const QString &text, QWidget *parent = nullptr);
    ~SettingsError() override;

    QString text() const;
    void setText(const QString &text);
    QScrollArea *scrollArea() const { return m_scroll; }

    static constexpr int MaximumHeight = 100;
    static constexpr int Padding = 10;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The height of the symbol and the text laid out at width, padding included.
    int contentHeight(int width) const;
    void applyPalette();

    QScrollArea *m_scroll;
    QWidget *m_content;
    SymbolLabel *m_symbol;
    QLabel *m_text;
};
