/*
 * Counts real changes between started and stopped: a repeated start() or stop() leaves the
 * revision alone, so start, start, stop gives 2.
 */
#include "Support/NotchPanelController.h"

NotchPanelController::NotchPanelController(MivoStore &store, QObject *parent)
    : QObject(parent), m_store(store)
{
}

NotchPanelController::~NotchPanelController()
{
    stop();
}

void NotchPanelController::start()
{
    if (m_started)
        return;
    m_started = true;
    ++m_lifecycleRevision;
}

void NotchPanelController::stop()
{
    if (!m_started)
        return;
    m_started = false;
    ++m_lifecycleRevision;
}

void NotchPanelController::refreshLayout()
{
}
