#include "Ui/Common/OutermostLoop.h"

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QCoreApplication>
#include <QtCore/QObject>
#include <QtCore/QThread>

#include <memory>

bool OutermostLoop::isNested() { return QThread::currentThread()->loopLevel() > 1; }

void OutermostLoop::deleteLater(QObject *object)
{
    if (!object) {
        return;
    }
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(object->thread());
    if (!isNested() || !dispatcher || !QCoreApplication::instance()) {
        object->deleteLater();
        return;
    }
    // The dispatcher is about to wait for events at every level; the first wait back in the
    // outermost loop posts the delete there, where no nested loop can take it. The watch is the
    // object's child, so a parent that deletes the object first ends it too.
    auto *watch = new QObject(object);
    const auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, watch, [object, connection] {
        if (isNested()) {
            return;
        }
        QObject::disconnect(*connection);
        object->deleteLater();
    });
    // Quitting ends every loop without another wait: after the outermost has returned no loop
    // runs, so it goes then.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, watch, [object] { delete object; });
}
