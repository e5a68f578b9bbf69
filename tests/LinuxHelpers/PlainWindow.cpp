// A plain window of another program, filled with one colour, on the display the environment
// names: what the panel's window tests put beside or under the panel.
//
//   tessaryn-plain-window <title> <#rrggbb>

#include <QtGui/QColor>
#include <QtGui/QPalette>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    QWidget window;
    window.setWindowTitle(arguments.value(1, QStringLiteral("Terminal")));
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(arguments.value(2, QStringLiteral("#fff0d0"))));
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.resize(500, 300);
    window.show();
    return application.exec();
}
