#pragma once

#include "Platform/Platform.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtCore/QUrl>

#include <functional>

class ActivityStorage;
class ActivityTray;
class QWindow;
class SharingPicker;
class SharingService;
struct CodedError;

// Sharing every tray file at once, one share at a time, through the picker or directly to a
// nearby device. The share holds accesses of its own, so the tray may change while it runs.
class TraySharing final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TraySharing)
public:
    // `storage`, `tray` and the services in `platform` must outlive the sharing.
    TraySharing(ActivityStorage &storage, ActivityTray &tray, const Platform &platform, QObject *parent = nullptr);
    ~TraySharing() override;

    // Shows the share picker beside `bounds` (window coordinates) of the window.
    void shareFiles(QWindow *window, const QRect &bounds);
    // Sends every tray file to a nearby device directly.
    void airDropFiles();
    // A picker is on screen or a service is sharing.
    bool isSharing() const;
    // Whether the host offers a share picker, and a direct transfer to a nearby device; the tray
    // offers only the controls the host can carry out.
    bool canShare() const;
    bool canSendNearby() const;
    // Ends any share and the accesses it holds.
    void endSharing();

    static QString emptyTrayShareText();
    static QString shareUnderWayText();
    static QString shareNeedsWindowText();
    static QString airDropUnavailableText();
    static QString sharingUnavailableText();

private:
    void setLastError(const QString &message);
    // Takes every tray file through the tray's check for actions, then holds accesses of the
    // share's own on them and calls `share`; false (with lastError set) when the tray is empty.
    bool prepareSharing(std::function<void(const QList<QUrl> &urls)> share);
    void retainSharingAccess(const QList<QUuid> &ids, const QList<QUrl> &urls);
    void releaseSharingAccess();
    void pickerChose(SharingPicker *picker, SharingService *service);
    // The service whose end, reported once, ends the share under way.
    void trackSharingService(SharingService *service);
    void serviceShared(SharingService *service);
    void serviceFailed(SharingService *service, const CodedError &error);

    ActivityStorage &m_storage;
    ActivityTray &m_tray;
    Platform m_platform;
    QPointer<SharingPicker> m_sharingPicker;
    QPointer<SharingService> m_sharingService;
    QList<QUrl> m_sharingURLs;
    // The tray's files are being checked for a share; a newer number drops the answer.
    bool m_preparing = false;
    quint64 m_preparation = 0;
    // The sharing listens to the tracked service only while its share is under way.
    QList<QMetaObject::Connection> m_sharingConnections;
};
