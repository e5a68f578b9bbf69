/*
 * Holds a started flag that start() sets and stop() clears; both may be repeated, and the
 * destructor stops as well.
 */
#include "Support/LockScreenController.h"

LockScreenController::LockScreenController(Layout layout, MivoStore &store, QObject *parent)
    : QObject(parent), m_layout(layout), m_store(store)
{
}

LockScreenController::~LockScreenController()
{
    stop();
}

void LockScreenController::start()
{
    if (m_started)
        return;
    m_started = true;
}

void LockScreenController::stop()
{
    m_started = false;
}

void LockScreenController::refreshLayout()
{
}
