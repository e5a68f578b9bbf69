// A plain window of another program, filled with one colour, on the display the environment
// names: what the panel's window tests put beside or under the panel. It writes "press <x> <y>"
// for each press of a mouse button in it and "key <text>" for each key typed into it.
//
//   tessaryn-plain-window <title> <#rrggbb> [screen]
//
// With "screen" it is as large as the screen, where the compositor does not size it itself.

#include <QtCore/QTextStream>
#include <QtGui/QColor>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPalette>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

namespace {

class PlainWindow final : public QWidget
{
protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        const QPoint at = event->position().toPoint();
        m_out << "press " << at.x() << ' ' << at.y() << Qt::endl;
    }

    void keyPressEvent(QKeyEvent *event) override { m_out << "key " << event->text() << Qt::endl; }

private:
    QTextStream m_out{stdout};
};

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    PlainWindow window;
    window.setWindowTitle(arguments.value(1, QStringLiteral("Terminal")));
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(arguments.value(2, QStringLiteral("#fff0d0"))));
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.resize(arguments.value(3) == QLatin1StringView("screen") ? window.screen()->size() : QSize(500, 300));
    window.show();
    return application.exec();
}
