#pragma once

#include <QtCore/QString>

#include <optional>

struct MediaState;

// The part of a now-playing snapshot that decides compact media presence and song changes.
struct CompactMediaInput
{
    bool available = false;
    bool playing = false;
    QString source;
    std::optional<QString> item;
    QString title;
    QString artist;
    QString album;

    static CompactMediaInput from(const MediaState &state);
    // Players send the same title composed or decomposed from one update to the next; as the
    // user sees it, it is the same text, so it must not count as another song.
    static QString asShown(const QString &text);

    bool operator==(const CompactMediaInput &) const = default;
};
