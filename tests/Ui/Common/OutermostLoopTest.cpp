#include "Ui/Common/OutermostLoop.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Runs `work` inside a loop of its own, as the program's outermost loop, until `done` holds (at
// most ten seconds).
void inOutermostLoop(const std::function<void()> &work, const std::function<bool()> &done)
{
    QEventLoop loop;
    QTimer::singleShot(0, &loop, work);
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(1);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
}

TEST(OutermostLoopTest, DeletesAtOnceOutsideANestedLoopAndOnlyOnceANestedLoopHasReturned)
{
    // Outside any nested loop: on the next turn, as a deferred delete.
    QPointer<QObject> plain = new QObject;
    inOutermostLoop([&] { OutermostLoop::deleteLater(plain); }, [&] { return !plain; });
    EXPECT_FALSE(plain);

    // From inside a nested loop (a menu's, a dialog's): it lives while that loop turns, however
    // often it handles deferred deletes, and goes once the outermost loop turns again.
    QPointer<QObject> held = new QObject;
    bool nested = false;
    bool aliveInside = false;
    inOutermostLoop(
        [&] {
            QEventLoop inner;
            QTimer::singleShot(0, &inner, [&] {
                nested = OutermostLoop::isNested();
                OutermostLoop::deleteLater(held);
                for (int i = 0; i < 5; ++i) {
                    QCoreApplication::processEvents();
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                }
                QTimer::singleShot(20, &inner, [&] {
                    aliveInside = held;
                    inner.quit();
                });
            });
            inner.exec();
        },
        [&] { return !held; });
    EXPECT_TRUE(nested);
    EXPECT_TRUE(aliveInside) << "deleted inside the nested loop";
    EXPECT_FALSE(held) << "never deleted once the nested loop had returned";

    // Deleted by its parent meanwhile: nothing is left to delete twice.
    auto parent = std::make_unique<QObject>();
    QPointer<QObject> child = new QObject(parent.get());
    inOutermostLoop(
        [&] {
            QEventLoop inner;
            QTimer::singleShot(0, &inner, [&] {
                OutermostLoop::deleteLater(child);
                parent.reset();
                inner.quit();
            });
            inner.exec();
        },
        [] { return true; });
    EXPECT_FALSE(child);
}

} // namespace
