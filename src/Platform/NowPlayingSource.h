#pragma once

#include "Platform/NowPlayingRecord.h"

#include <QtCore/QObject>
#include <QtCore/QStringList>

#include <optional>

// A host's own way to learn what plays: one typed record of the chosen player's item, one
// announcement of any change, and typed commands back to that player. A source that announces
// its changes is read when it does; one that does not is polled. A host's public interface, so
// it is read whatever the switch for undocumented system interfaces says.
class NowPlayingSource : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NowPlayingSource)
public:
    using QObject::QObject;
    ~NowPlayingSource() override = default;

    // The source can be reached now (its bus is connected); when false every answer is empty.
    virtual bool isAvailable() const = 0;
    // Every change of the record, of the players and of isAvailable() is announced by changed().
    virtual bool announcesChanges() const = 0;
    // The players the source sees now, playing or not, named for the user, in the order they
    // appeared.
    virtual QStringList playerNames() const = 0;
    // What plays now; none when no player has an item. The position is the latest sample.
    virtual std::optional<NowPlayingRecord> record() const = 0;
    // Hands a command to the player of the current record; false (nothing sent) when the player
    // does not take it now or its value is out of range.
    virtual bool send(const NowPlayingCommand &command) = 0;
    // The player the user chose, by the identifier its records carry: while set, the record and
    // the commands follow that player alone, playing or paused, whatever else plays; empty text
    // names no player. None leaves the choice to the source.
    virtual void setPreferredPlayer(const std::optional<QString> &identifier) = 0;

Q_SIGNALS:
    void changed();
};
