/*
 * Sets QT_NO_GLIB before the application object is made and unsets it afterwards only if this
 * launch had set it.
 */
#include "App/EventLoopChoice.h"

#include <QtCore/QtGlobal>

namespace {

constexpr char Variable[] = "QT_NO_GLIB";

} // namespace

bool EventLoopChoice::applyBeforeApplication()
{
    if (qEnvironmentVariableIsSet(Variable)) {
        return false;
    }
    qputenv(Variable, "1");
    return true;
}

void EventLoopChoice::applicationStarted(bool applied)
{
    if (applied) {
        qunsetenv(Variable);
    }
}
