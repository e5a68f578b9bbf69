#pragma once

#include "Models/ActivityModels.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtCore/QUuid>

#include <optional>

class QWindow;

// What the file tray reads and the commands it sends: the tray's files, the activities' last
// error, the file actions and sharing. The store answers for the running application; a test
// answers with plain values. A refused command publishes its reason through lastError().
class TrayPanel : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrayPanel)
public:
    ~TrayPanel() override = default;

    // --- Published
    // In the order the files were added.
    virtual const QList<TrayFile> &files() const = 0;
    virtual std::optional<QString> lastError() const = 0;
    // Whether the host offers a share picker, and a direct transfer to a nearby device.
    virtual bool canShare() const = 0;
    virtual bool canSendNearby() const = 0;
    // The names of the shares whose files keep the tray waiting, because they stopped answering.
    virtual QStringList waitingFor() const = 0;
    // The names of the shares an open or show of the file waits on; empty when none waits.
    virtual QStringList actionWaitingFor(const QUuid &id) const = 0;

    // --- Commands
    // Checked away from the panel and shown when done, so that a large drop never holds it up.
    virtual void addFiles(const QList<QUrl> &urls) = 0;
    virtual void removeFile(const QUuid &id) = 0;
    virtual void clearFiles() = 0;
    virtual void openFile(const QUuid &id) = 0;
    // Shows the file in the file manager.
    virtual void revealFile(const QUuid &id) = 0;
    // Shows the share picker beside `bounds` (window coordinates) of the window.
    virtual void shareFiles(QWindow *window, const QRect &bounds) = 0;
    // Sends every file to a nearby device directly.
    virtual void sendNearby() = 0;
    // Leaves the waits for shares that do not answer: what waits on them is dropped.
    virtual void stopWaiting() = 0;
    // Reports a failure of the tray's own (or clears the one shown).
    virtual void setLastError(const std::optional<QString> &message) = 0;

Q_SIGNALS:
    void filesChanged(const QList<TrayFile> &files);
    void lastErrorChanged(const std::optional<QString> &lastError);
    void waitingForChanged(const QStringList &shares);
    void actionsWaitingChanged();

protected:
    explicit TrayPanel(QObject *parent) : QObject(parent) { }
};
