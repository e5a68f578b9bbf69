#include "Services/System/HardwareKeyController.h"

#include "Base/Published.h"

HardwareKeyController::HardwareKeyController(SystemController &system, const Platform &platform, QObject *parent)
    : QObject(parent),
      m_system(system),
      m_platform(platform)
{
}

HardwareKeyController::~HardwareKeyController() = default;

QString HardwareKeyController::offText() { return QStringLiteral("System HUD replacement is off."); }

QString HardwareKeyController::accessibilityRequiredText()
{
    return QStringLiteral("System HUD replacement requires Accessibility access. Use Grant Access, allow Tessaryn in "
                          "System Settings > Privacy & Security > Accessibility, then try again.");
}

void HardwareKeyController::categoryChanged(bool volume)
{
    Q_UNUSED(volume); // no presses are pending without a tap
    m_failure.reset();
    // Without a tap nothing is served; the status sentence stays as it is.
    setAvailable(false);
}

void HardwareKeyController::start(bool enabled)
{
    if (!enabled) {
        stop();
        return;
    }
    m_enabled = true;
    m_failure.reset();
    // The tap needs Accessibility trust, which this host cannot grant: it offers no
    // accessibility or key-tap service yet. The user is told what is needed.
    setAvailable(false);
    setStatus(accessibilityRequiredText());
}

void HardwareKeyController::stop()
{
    m_enabled = false;
    m_failure.reset();
    setAvailable(false);
    setStatus(offText());
}

void HardwareKeyController::setStatus(const QString &status)
{
    publishIfChanged(this, m_status, status, &HardwareKeyController::statusChanged);
}

void HardwareKeyController::setAvailable(bool available)
{
    publishIfChanged(this, m_available, available, &HardwareKeyController::availableChanged);
}
