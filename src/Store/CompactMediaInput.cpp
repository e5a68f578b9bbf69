/*
 * Reduces a media state to the fields compared for song changes, with title, artist and album in
 * Unicode composed form, so "e" plus a combining acute accent equals a single "é".
 */
#include "Store/CompactMediaInput.h"

#include "Models/MediaState.h"

CompactMediaInput CompactMediaInput::from(const MediaState &state)
{
    return CompactMediaInput{
        state.available,      state.isPlaying,       state.sourceBundleIdentifier, state.contentItemIdentifier,
        asShown(state.title), asShown(state.artist), asShown(state.album)};
}

QString CompactMediaInput::asShown(const QString &text) { return text.normalized(QString::NormalizationForm_C); }
