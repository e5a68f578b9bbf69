#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

// The access the media settings ask for: the live system audio levels, with their status, and
// the player scripts. The store answers for the running application; a test answers with plain
// values.
class MediaAccessPanel : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MediaAccessPanel)
public:
    ~MediaAccessPanel() override = default;

    // One sentence on the live levels, as their capture reports it.
    virtual QString levelsStatus() const = 0;
    // Asks for access to the audio levels and starts reading them.
    virtual void requestLevelsAccess() = 0;
    // Asks for leave to script the players.
    virtual void requestPlayerAutomation() = 0;

Q_SIGNALS:
    void levelsStatusChanged();

protected:
    explicit MediaAccessPanel(QObject *parent) : QObject(parent) { }
};
