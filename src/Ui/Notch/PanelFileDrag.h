#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <functional>

class QMimeData;
class QWidget;
class QWindow;

// Tells whether a drag carrying local files is over a panel window. While another program's
// drag holds the pointer the window hears no enter or leave, only the drag's own events, which
// reach the window whichever of its widgets takes the drop; this watches them there.
class PanelFileDrag final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PanelFileDrag)
public:
    // Watches the window of `panel`, a top-level widget, whenever it has one; owned by it.
    explicit PanelFileDrag(QWidget *panel);

    enum class Change {
        entered, // a drag with files came over the window
        left,    // it left the window, or stopped offering files
        dropped, // it ended on the window, where the pointer now rests
    };
    std::function<void(Change change)> onFileDrag;

    bool isOver() const { return m_over; }
    // Whether the drag offers at least one local file.
    static bool carriesFiles(const QMimeData *data);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchWindowHandle();
    void report(Change change);

    QWidget *m_panel;
    QPointer<QWindow> m_watched;
    bool m_over = false;
};
