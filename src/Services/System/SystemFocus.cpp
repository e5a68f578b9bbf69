/*
 * Reads the Do Not Disturb status into a state snapshot and runs the permission request for it. A
 * read only fills the snapshot it is given. A request works through the host: it sets the outcome
 * as an error line and has the host read the Focus part again, so that the new authorization
 * reaches the published state. The request belongs to the host's current run, and an answer that
 * arrives after that run has ended is ignored.
 */
#include "Services/System/SystemFocus.h"

#include "Base/Published.h"
#include "Platform/FocusStatus.h"
#include "Services/System/SystemAudioEvidence.h"
#include "Services/System/SystemPropertyValues.h"
#include "Services/System/SystemReadHost.h"

#include <QtCore/QPointer>
#include <QtCore/QThread>

namespace {

const QString FocusArea = QStringLiteral("focus");
const QString FocusAccessKey = QStringLiteral("focusAccess");

} // namespace

SystemFocus::SystemFocus(FocusStatus *focus, BundleInfo bundle, SystemAudioEvidence &evidence, SystemReadHost &host,
                         QObject *parent)
    : QObject(parent),
      m_focus(focus),
      m_bundle(std::move(bundle)),
      m_evidence(evidence),
      m_host(host)
{
}

void SystemFocus::setRequesting(bool requesting)
{
    publishIfChanged(this, m_isRequesting, requesting, &SystemFocus::isRequestingChanged);
}

void SystemFocus::read(SystemState &next)
{
    SystemAudioEvidence::Scope evidence(m_evidence, QStringLiteral("focus"));
    // Both flags start as false, so only an authorized and shared status can turn them on.
    next.focusAvailable = false;
    // Without a service the status is 0, the same as a decision not yet made.
    const int status = m_focus ? m_focus->authorizationStatus() : 0;
    next.focusAuthorization = SystemPropertyValues::authorizationText(status);
    next.focusEnabled = false;
    switch (status) {
    case SystemPropertyValues::Authorized:
        // The pointer is valid here: a missing service gives 0, which has a case of its own. An
        // empty answer leaves the status unavailable although access is granted.
        if (const std::optional<bool> focused = m_focus->isFocused()) {
            next.focusEnabled = *focused;
            next.focusAvailable = true;
            next.capabilityMessages.insert(
                FocusArea,
                QStringLiteral(
                    "Read-only Do Not Disturb status; mode names and Do Not Disturb control are unavailable."));
        } else {
            next.capabilityMessages.insert(
                FocusArea, QStringLiteral("Do Not Disturb status is not currently shared with this app."));
        }
        break;
    case 0:
        next.capabilityMessages.insert(
            FocusArea,
            QStringLiteral(
                "Do Not Disturb status needs prior authorization. Tessaryn does not request it at startup."));
        break;
    case 1:
        next.capabilityMessages.insert(FocusArea, QStringLiteral("Do Not Disturb status access is restricted."));
        break;
    case 2:
        next.capabilityMessages.insert(FocusArea, QStringLiteral("Do Not Disturb status access was denied."));
        break;
    default:
        next.capabilityMessages.insert(
            FocusArea, QStringLiteral("Do Not Disturb status is unavailable from this notification server."));
        break;
    }
}

// Makes a real request only while the status is 0. For a decision already made it refreshes the
// Focus part and reports the outcome without asking again.
void SystemFocus::requestAccess()
{
    if (!m_host.isRunning()) {
        m_host.setError(FocusAccessKey, SystemReadHost::stoppedText());
        return;
    }
    // One request at a time; the pending one will report the outcome.
    if (m_isRequesting)
        return;
    const int status = m_focus ? m_focus->authorizationStatus() : 0;
    if (status != 0) {
        m_host.read(SystemReadHost::Focus, false);
        m_host.setError(FocusAccessKey,
                        status == SystemPropertyValues::Authorized
                            ? std::nullopt
                            : std::optional<QString>(
                                QStringLiteral("Do Not Disturb status access is disabled or restricted. Review the "
                                               "desktop's notification settings.")));
        return;
    }
    // Also catches the missing service, which got this far because it counts as status 0.
    if (!m_bundle.hasUsageDescription(QStringLiteral("NSFocusStatusUsageDescription")) || !m_focus) {
        m_host.setError(FocusAccessKey,
                        QStringLiteral("The app bundle needs NSFocusStatusUsageDescription before it can "
                                       "request Focus status access."));
        return;
    }
    m_host.setError(FocusAccessKey, std::nullopt);
    setRequesting(true);
    const QPointer<SystemFocus> self(this);
    // Remembered now, so that the answer can be matched to the run that asked for it.
    const qint64 generation = m_host.generation();
    m_focus->requestAuthorization([self, generation](int) {
        // The answer may come on any thread; the state is touched on the controller's own.
        const auto handle = [self, generation] {
            // Tested when the handler runs and not when it is queued, since the object may be gone
            // or the run over by then.
            if (!self || !self->m_host.isCurrent(generation))
                return;
            self->setRequesting(false);
            // The read comes first because the message below is chosen from the authorization text
            // in the host's state.
            self->m_host.read(SystemReadHost::Focus, false);
            self->m_host.setError(
                FocusAccessKey,
                self->m_host.state().focusAuthorization == QStringLiteral("authorized")
                    ? std::nullopt
                    : std::optional<QString>(QStringLiteral("Do Not Disturb status access was not granted.")));
        };
        // Handled directly on the object's own thread, otherwise queued to it, so the host is not
        // called from the thread that delivered the answer.
        if (self && QThread::currentThread() == self->thread())
            handle();
        else if (self)
            QMetaObject::invokeMethod(self.data(), handle, Qt::QueuedConnection);
    });
}
