#pragma once

#include "Platform/NowPlayingSource.h"

#include <QtCore/QList>

#include <optional>

// A host's now-playing source as plain values a test sets; a change is announced the way a
// host's is, unless the test makes it a source that announces nothing.
class PlainNowPlayingSource final : public NowPlayingSource
{
public:
    bool isAvailable() const override { return available; }
    bool announcesChanges() const override { return announces; }
    QStringList playerNames() const override { return players; }
    std::optional<NowPlayingRecord> record() const override { return available ? current : std::nullopt; }
    bool send(const NowPlayingCommand &command) override
    {
        sent.append(command);
        return accepts;
    }
    void setPreferredPlayer(const std::optional<QString> &identifier) override { preferredPlayer = identifier; }

    // Replaces the record, and announces it when the source announces its changes.
    void set(std::optional<NowPlayingRecord> next)
    {
        current = std::move(next);
        if (announces)
            Q_EMIT changed();
    }

    bool available = true;
    bool announces = true;
    bool accepts = true;
    QStringList players;
    std::optional<NowPlayingRecord> current;
    QList<NowPlayingCommand> sent;
    std::optional<QString> preferredPlayer;
};
