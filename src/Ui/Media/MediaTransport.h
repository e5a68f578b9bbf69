#pragma once

#include <QtCore/QPointer>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

class MediaPanel;
class IconButton;
class SystemPanel;
struct MediaState;

// The media surface's bottom row: shuffle, previous, play or pause, next and repeat, each
// enabled by what the source supports, and in the full unlocked form a button that opens the
// audio output controls in a popover below it. Every button sends one call to the media
// controller and waits for nothing; refusals come back as the controller's error.
class MediaTransport final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MediaTransport)

public:
    // The panels must outlive the row.
    MediaTransport(MediaPanel &media, SystemPanel &system, bool condensed, bool locked, QWidget *parent = nullptr);
    ~MediaTransport() override;

    // Follows a new media state: symbols, colours, enabled states, which buttons show.
    void render(const MediaState &state);

    // Shuffle and repeat are null in the condensed form; the output button in the condensed
    // and the locked forms. Shuffle and repeat are hidden while the source does not support them.
    IconButton *shuffleButton() const { return m_shuffle; }
    IconButton *previousButton() const { return m_previous; }
    IconButton *playPauseButton() const { return m_playPause; }
    IconButton *nextButton() const { return m_next; }
    IconButton *repeatButton() const { return m_repeat; }
    IconButton *outputButton() const { return m_output; }

    // The output popover is open, and the popover itself while it exists.
    bool showsOutput() const { return m_showsOutput; }
    void setShowsOutput(bool shows);
    QWidget *outputPopover() const { return m_popover; }

    // White at half opacity for shuffle and repeat while off; mint while on.
    static QColor toggleColor(bool on);
    static QString repeatSymbol(const MediaState &state);

private:
    MediaPanel &m_media;
    SystemPanel &m_system;
    bool m_condensed;
    bool m_locked;
    IconButton *m_shuffle = nullptr;
    IconButton *m_previous = nullptr;
    IconButton *m_playPause = nullptr;
    IconButton *m_next = nullptr;
    IconButton *m_repeat = nullptr;
    IconButton *m_output = nullptr;
    bool m_showsOutput = false;
    QPointer<QWidget> m_popover;
};
