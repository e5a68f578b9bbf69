/*
 * Gives worker threads one clock, created on first use, and a queued call into the application
 * object's thread.
 */
#include "Services/Media/MediaThreads.h"

#include "Base/Clock.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>

namespace MediaThreads {

double uptimeNow()
{
    static const SystemClock clock;
    return clock.uptimeSeconds();
}

void onMainThread(std::function<void()> fn)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

} // namespace MediaThreads
