#pragma once

#include <QtCore/QUrl>
#include <QtWidgets/QAbstractButton>

class UrlOpener;

// A text link that hands its address to the platform's URL opener (the default browser).
class LinkButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LinkButton)
public:
    // The opener may be null (nothing opens) and must outlive the button.
    LinkButton(const QString &title, QUrl url, UrlOpener *opener, const QFont &font, QWidget *parent = nullptr);

    QUrl url() const { return m_url; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QUrl m_url;
};
