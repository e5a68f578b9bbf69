// A notch panel window that holds a text field, on the X display the environment names, for a
// test that clicks and types into it from outside. It writes "ready" once the panel shows and
// "text <field contents>" whenever the field changes. Return ends the editing, as leaving a
// field does; Escape takes the panel down, as a session boundary does. The lines "hide" and
// "show" on its standard input hide and show the panel, answered by "hidden" and "shown".

#include "Ui/Notch/NotchPanel.h"

#include <QtCore/QSocketNotifier>
#include <QtCore/QTextStream>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QTextStream out(stdout);

    auto *content = new QWidget;
    content->setAutoFillBackground(true);
    content->setStyleSheet(QStringLiteral("background: black; color: white;"));
    auto *layout = new QHBoxLayout(content);
    layout->setContentsMargins(8, 8, 8, 8);
    auto *label = new QLabel(QStringLiteral("Name"));
    label->setFixedWidth(160);
    layout->addWidget(label);
    auto *field = new QLineEdit;
    field->setStyleSheet(QStringLiteral("background: white; color: black;"));
    layout->addWidget(field);

    auto *panel = new NotchPanel(content);
    QObject::connect(field, &QLineEdit::textChanged, field,
                     [&out](const QString &text) { out << "text " << text << Qt::endl; });
    QObject::connect(field, &QLineEdit::returnPressed, field, [field] { field->clearFocus(); });
    // The program runs on without a panel until the test ends it.
    panel->onEvent = [panel](QEvent *event) {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            panel->retire();
            return true;
        }
        return false;
    };
    panel->setGeometry(400, 0, 400, 60);
    panel->orderFrontRegardless();
    QSocketNotifier input(0, QSocketNotifier::Read);
    QTextStream in(stdin);
    QObject::connect(&input, &QSocketNotifier::activated, panel, [&] {
        const QString line = in.readLine().trimmed();
        if (line == QLatin1StringView("hide")) {
            panel->hide();
            out << "hidden" << Qt::endl;
        } else if (line == QLatin1StringView("show")) {
            panel->orderFrontRegardless();
            out << "shown" << Qt::endl;
        } else if (in.atEnd()) {
            input.setEnabled(false);
        }
    });
    out << "ready" << Qt::endl;
    return application.exec();
}
