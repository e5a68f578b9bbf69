/*
 * Joins three parts of the activities behind one tray panel: the file tray, the sharing service
 * and the controller's last error. File and waiting calls go to the tray, share calls to the
 * sharing service, and errors are read and set on the controller itself. The panel keeps just the
 * controller and asks it for the part needed on each call.
 */
#include "Store/StoreTrayPanel.h"

#include "Services/Activities/ActivityController.h"
#include "Services/Activities/ActivityTray.h"
#include "Services/Activities/TraySharing.h"

StoreTrayPanel::StoreTrayPanel(ActivityController &activities, QObject *parent)
    : TrayPanel(parent),
      m_activities(activities)
{
    // The connection is made to the tray that exists now, while later calls ask tray() again, so
    // the controller has to keep the same tray for signals and data to match.
    connect(&m_activities.tray(), &ActivityTray::filesChanged, this, &TrayPanel::filesChanged);
    connect(&m_activities, &ActivityController::lastErrorChanged, this, &TrayPanel::lastErrorChanged);
    connect(&m_activities.tray(), &ActivityTray::waitingForChanged, this, &TrayPanel::waitingForChanged);
    connect(&m_activities.tray(), &ActivityTray::actionsWaitingChanged, this, &TrayPanel::actionsWaitingChanged);
}

const QList<TrayFile> &StoreTrayPanel::files() const { return m_activities.tray().files(); }

std::optional<QString> StoreTrayPanel::lastError() const { return m_activities.lastError(); }

bool StoreTrayPanel::canShare() const { return m_activities.sharing().canShare(); }

bool StoreTrayPanel::canSendNearby() const { return m_activities.sharing().canSendNearby(); }

QStringList StoreTrayPanel::waitingFor() const { return m_activities.tray().waitingFor(); }

QStringList StoreTrayPanel::actionWaitingFor(const QUuid &id) const { return m_activities.tray().actionWaitingFor(id); }

// The files are added in the background, so a caller should wait for filesChanged and not expect
// them in files() on return.
void StoreTrayPanel::addFiles(const QList<QUrl> &urls) { m_activities.tray().addFilesInBackground(urls); }

void StoreTrayPanel::removeFile(const QUuid &id) { m_activities.tray().removeFile(id); }

void StoreTrayPanel::clearFiles() { m_activities.tray().clearFiles(); }

void StoreTrayPanel::openFile(const QUuid &id) { m_activities.tray().openFile(id); }

void StoreTrayPanel::revealFile(const QUuid &id) { m_activities.tray().revealFile(id); }

void StoreTrayPanel::shareFiles(QWindow *window, const QRect &bounds)
{
    m_activities.sharing().shareFiles(window, bounds);
}

void StoreTrayPanel::sendNearby() { m_activities.sharing().airDropFiles(); }

void StoreTrayPanel::stopWaiting() { m_activities.tray().stopWaiting(); }

void StoreTrayPanel::setLastError(const std::optional<QString> &message) { m_activities.setLastError(message); }
