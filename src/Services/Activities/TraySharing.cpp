// Sharing every tray file at once.

#include "Services/Activities/TraySharing.h"

#include "Base/CodedError.h"
#include "Platform/Sharing.h"
#include "Services/Activities/ActivityStorage.h"
#include "Services/Activities/ActivityTray.h"

#include <QtGui/QWindow>

TraySharing::TraySharing(ActivityStorage &storage, ActivityTray &tray, const Platform &platform, QObject *parent)
    : QObject(parent),
      m_storage(storage),
      m_tray(tray),
      m_platform(platform)
{
}

TraySharing::~TraySharing() = default;

QString TraySharing::emptyTrayShareText()
{
    return QStringLiteral("Add at least one file to the tray before sharing.");
}

QString TraySharing::shareUnderWayText() { return QStringLiteral("Finish the current share before starting another."); }

QString TraySharing::shareNeedsWindowText()
{
    return QStringLiteral("The share sheet needs a view in an open window.");
}

QString TraySharing::airDropUnavailableText()
{
    return QStringLiteral("Sending to a nearby device is unavailable. Try Share or Show in Folder.");
}

QString TraySharing::sharingUnavailableText()
{
    return QStringLiteral("Sharing is unavailable. Use Show in Folder to pass the files on.");
}

void TraySharing::setLastError(const QString &message) { m_storage.setLastError(message); }

// Covers a share from the start of its preparation. The pointers are QPointers, so a picker or
// service destroyed elsewhere stops counting by itself.
bool TraySharing::isSharing() const { return m_preparing || m_sharingPicker || m_sharingService; }

bool TraySharing::canShare() const { return m_platform.sharing && m_platform.sharing->canShare(); }

bool TraySharing::canSendNearby() const { return m_platform.sharing && m_platform.sharing->airDrop(); }

bool TraySharing::prepareSharing(std::function<void(const QList<QUrl> &urls)> share)
{
    // Comes before the check for files, so a tray that has not been read yet is not taken for an
    // empty one.
    m_storage.loadIfNeeded();
    if (m_tray.files().isEmpty()) {
        setLastError(emptyTrayShareText());
        return false;
    }
    // All or nothing: no share starts with a part of the tray.
    QList<QUuid> ids;
    for (const TrayFile &file : std::as_const(m_tray.files()))
        ids.append(file.id);
    // The number and the flag are both set before the tray is asked, so an answer given at once
    // already finds them.
    const quint64 preparation = ++m_preparation;
    m_preparing = true;
    m_tray.prepareForAction(ids,
                            [this, preparation, ids, share = std::move(share)](const std::optional<QList<QUrl>> &urls) {
                                // A share ended meanwhile (the sharing stopped) takes no late answer.
                                if (preparation != m_preparation)
                                    return;
                                // Cleared on failure too, or isSharing() would stay true and
                                // refuse the next share.
                                m_preparing = false;
                                if (!urls)
                                    return;
                                // Held before `share` runs, so each path in the callbacks that
                                // gives up has to release them.
                                retainSharingAccess(ids, *urls);
                                share(*urls);
                            });
    return true;
}

void TraySharing::retainSharingAccess(const QList<QUuid> &ids, const QList<QUrl> &urls)
{
    // The share holds accesses of its own, so the tray may change while it runs.
    QList<QUrl> held;
    // The ids and urls belong together by position. Only locations whose access really started are
    // recorded, so releasing stops no access the share did not open.
    for (qsizetype i = 0; i < urls.size(); ++i) {
        const QUrl base = m_tray.accessedLocation(ids.value(i), urls.at(i));
        if (m_tray.startAccessing(base))
            held.append(base);
    }
    m_sharingURLs = held;
}

void TraySharing::releaseSharingAccess()
{
    // The member is emptied first, so a second call finds nothing and no access is stopped twice.
    const QList<QUrl> held = std::exchange(m_sharingURLs, {});
    for (const QUrl &url : held)
        m_tray.stopAccessing(url);
}

void TraySharing::shareFiles(QWindow *window, const QRect &bounds)
{
    if (!window) {
        setLastError(shareNeedsWindowText());
        return;
    }
    if (isSharing()) {
        setLastError(shareUnderWayText());
        return;
    }
    // The window may be closed while the files are checked, so it is captured as a QPointer and
    // tested again in the callback.
    prepareSharing([this, window = QPointer<QWindow>(window), bounds](const QList<QUrl> &urls) {
        if (!m_platform.sharing) {
            releaseSharingAccess();
            setLastError(sharingUnavailableText());
            return;
        }
        if (!window) {
            releaseSharingAccess();
            setLastError(shareNeedsWindowText());
            return;
        }
        SharingPicker *picker = m_platform.sharing->createPicker(urls, this);
        m_sharingPicker = picker;
        // Connected before show(), so a choice made as soon as the picker appears is not missed.
        m_sharingConnections.append(connect(picker, &SharingPicker::chose, this,
                                            [this, picker](SharingService *service) { pickerChose(picker, service); }));
        picker->show(window, bounds);
    });
}

void TraySharing::airDropFiles()
{
    if (isSharing()) {
        setLastError(shareUnderWayText());
        return;
    }
    // The service is fetched only once the files are ready, since canPerform() has to judge the
    // actual urls.
    prepareSharing([this](const QList<QUrl> &urls) {
        SharingService *service = m_platform.sharing ? m_platform.sharing->airDrop() : nullptr;
        if (!service || !service->canPerform(urls)) {
            releaseSharingAccess();
            setLastError(airDropUnavailableText());
            return;
        }
        // Tracked before perform(), so an outcome signalled during that call still ends the share.
        trackSharingService(service);
        service->perform(urls);
    });
}

void TraySharing::pickerChose(SharingPicker *picker, SharingService *service)
{
    // Only the picker on screen speaks for the share under way.
    if (picker != m_sharingPicker)
        return;
    for (const QMetaObject::Connection &connection : std::as_const(m_sharingConnections))
        disconnect(connection);
    m_sharingConnections.clear();
    m_sharingPicker = nullptr;
    // Deleted later, because this runs inside the picker's own signal.
    picker->deleteLater();
    // No service means nothing was chosen: the share ends without an error message.
    if (!service) {
        releaseSharingAccess();
        return;
    }
    // The service is only listened to here; unlike airDropFiles(), this path does not call
    // perform().
    trackSharingService(service);
}

void TraySharing::trackSharingService(SharingService *service)
{
    m_sharingService = service;
    m_sharingConnections.append(
        connect(service, &SharingService::shared, this, [this, service] { serviceShared(service); }));
    m_sharingConnections.append(connect(service, &SharingService::failed, this,
                                        [this, service](const CodedError &error) { serviceFailed(service, error); }));
}

void TraySharing::serviceShared(SharingService *service)
{
    // A report from a service of an earlier share must not end the present one.
    if (service != m_sharingService)
        return;
    endSharing();
}

void TraySharing::serviceFailed(SharingService *service, const CodedError &error)
{
    if (service != m_sharingService)
        return;
    // The share ends before the message is set, so whoever reacts to the error finds isSharing()
    // false and can start again.
    endSharing();
    setLastError(QStringLiteral("Sharing failed: ") + error.description);
}

void TraySharing::endSharing()
{
    // Disconnected before the picker is closed, so that closing it cannot come back through
    // pickerChose() as a choice.
    for (const QMetaObject::Connection &connection : std::as_const(m_sharingConnections))
        disconnect(connection);
    m_sharingConnections.clear();
    if (SharingPicker *picker = m_sharingPicker.data()) {
        picker->close();
        picker->deleteLater();
    }
    m_sharingPicker = nullptr;
    m_sharingService = nullptr;
    // Makes the answer of a preparation still under way stale: if it began as number 4, the
    // counter is now 5 and the callback returns without sharing.
    ++m_preparation;
    m_preparing = false;
    releaseSharingAccess();
}
