#pragma once

#include <QtCore/QPointer>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

class MediaPanel;
class MivoIconButton;
class SystemPanel;
struct MediaState;

// The media surface's bottom row: shuffle, previous, play or pause, next and repeat, each
// enabled by what the source supports, and in the full unlocked form a button that opens the
// audio output controls in a popover below it. Every button sends one call to the media
// controller and waits for nothing; refusals come back as the controller's error.
class MivoMediaTransport final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MivoMediaTransport)

public:
    // The panels must outlive the row.
    MivoMediaTransport(MediaPanel &media, SystemPanel &system, bool condensed, bool locked, QWidget *parent = nullptr);
    ~MivoMediaTransport() override;

    // Follows a new media state: symbols, colours, enabled states, which buttons show.
    void render(const MediaState &state);

    // Shuffle and repeat are null in the condensed form; the output button in the condensed
    // and the locked forms. Shuffle and repeat are hidden while the source does not support them.
    MivoIconButton *shuffleButton() const { return m_shuffle; }
    MivoIconButton *previousButton() const { return m_previous; }
    MivoIconButton *playPauseButton() const { return m_playPause; }
    MivoIconButton *nextButton() const { return m_next; }
    MivoIconButton *repeatButton() const { return m_repeat; }
    MivoIconButton *outputButton() const { return m_output; }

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
    MivoIconButton *m_shuffle = nullptr;
    MivoIconButton *m_previous = nullptr;
    MivoIconButton *m_playPause = nullptr;
    MivoIconButton *m_next = nullptr;
    MivoIconButton *m_repeat = nullptr;
    MivoIconButton *m_output = nullptr;
    bool m_showsOutput = false;
    QPointer<QWidget> m_popover;
};
