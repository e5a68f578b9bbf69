#pragma once

#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

class IconButton;
class QLabel;

// "Waiting for <share>…" with a button that stops waiting, shown where an action waits on a
// share that stopped answering (a tray file's check, the calendar application's launch), and
// hidden while none does.
class ShareWaitRow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShareWaitRow)
public:
    explicit ShareWaitRow(QWidget *parent = nullptr);

    // Names the shares, or hides the row when there are none.
    void setShares(const QStringList &shares);
    static QString text(const QStringList &shares);

    QLabel *label() const { return m_label; }
    IconButton *stopButton() const { return m_stop; }

Q_SIGNALS:
    void stopWaiting();

private:
    QLabel *m_label = nullptr;
    IconButton *m_stop = nullptr;
};
