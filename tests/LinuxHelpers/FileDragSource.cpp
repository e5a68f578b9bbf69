// A file manager's window, in another program, from which files are dragged: a press and a move
// in it start a drag that offers the files named on the command line as text/uri-list, as file
// managers do. It writes "ready" once shown, "drag" when a drag starts, "over <action>" whenever
// what the window under the pointer answers changes ("over none" when it refuses the files),
// "dropped <action>" when the drag ends ("dropped none" when nothing took the files) and
// "finished" once the drag is over for good: for a drop, once the target has said it is done.
//
//   tessaryn-file-drag-source <title> <file>...

#include <QtCore/QMimeData>
#include <QtCore/QTextStream>
#include <QtCore/QUrl>
#include <QtGui/QColor>
#include <QtGui/QDrag>
#include <QtGui/QMouseEvent>
#include <QtGui/QPalette>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

namespace {

QString actionName(Qt::DropAction action)
{
    switch (action) {
    case Qt::CopyAction:
        return QStringLiteral("copy");
    case Qt::MoveAction:
        return QStringLiteral("move");
    case Qt::LinkAction:
        return QStringLiteral("link");
    default:
        return QStringLiteral("none");
    }
}

class FileDragSource final : public QWidget
{
public:
    explicit FileDragSource(QList<QUrl> files) : m_files(std::move(files)) { }

protected:
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        m_out << "ready" << Qt::endl;
    }
    void mousePressEvent(QMouseEvent *event) override { m_pressedAt = event->position().toPoint(); }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!(event->buttons() & Qt::LeftButton)
            || (event->position().toPoint() - m_pressedAt).manhattanLength() < QApplication::startDragDistance())
            return;
        auto *data = new QMimeData;
        data->setUrls(m_files);
        auto *drag = new QDrag(this);
        drag->setMimeData(data);
        m_out << "drag" << Qt::endl;
        connect(drag, &QDrag::actionChanged, this,
                [this](Qt::DropAction action) { m_out << "over " << actionName(action) << Qt::endl; });
        // Qt keeps a dropped drag until the target's XdndFinished arrives, then deletes it.
        connect(drag, &QObject::destroyed, this, [this] { m_out << "finished" << Qt::endl; });
        const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::LinkAction, Qt::CopyAction);
        m_out << "dropped " << actionName(action) << Qt::endl;
    }

private:
    QList<QUrl> m_files;
    QPoint m_pressedAt;
    QTextStream m_out{stdout};
};

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    QList<QUrl> files;
    for (qsizetype i = 2; i < arguments.size(); ++i)
        files.append(QUrl::fromLocalFile(arguments.at(i)));
    FileDragSource window(files);
    window.setWindowTitle(arguments.value(1, QStringLiteral("Files")));
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(0xd0, 0xe0, 0xff));
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.resize(400, 300);
    window.show();
    return application.exec();
}
