#pragma once

#include "Ui/Common/PanelMenu.h"

#include <QtCore/QList>
#include <QtCore/QLocale>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class Clock;
class MediaPanel;
class IconButton;
class InactiveWindowToolTip;
class ScrollingMediaText;
class QHBoxLayout;
class QMenu;
class Scheduler;
struct MediaState;

// The text column of the media surface's header: the title, a subtitle line that turns into an
// orange notice of the failure while the media controller reports one, and a row of small badges
// (explicit, audio format, live, speed). Also the "More playback actions" menu beside it.
class MediaDetails final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MediaDetails)

public:
    MediaDetails(const Clock &clock, Scheduler &scheduler, bool condensed, bool locked, QWidget *parent = nullptr);
    ~MediaDetails() override;

    // `openPlayerFailed`: the error is the reason Open Player failed.
    void render(const MediaState &state, const std::optional<QString> &errorMessage, bool openPlayerFailed,
                bool reduceMotion);

    ScrollingMediaText *titleLine() const { return m_title; }
    ScrollingMediaText *subtitleLine() const { return m_subtitle; }
    // Shows the failure notice's whole text over the panel, which never becomes active.
    InactiveWindowToolTip *noticeToolTip() const { return m_noticeTip; }
    // The badges shown now, in order.
    QList<QWidget *> badges() const;

    // Texts of the lines and badges.
    static QString titleText(const MediaState &state);
    // The subtitle and its tooltip (none: the text itself).
    struct Subtitle
    {
        QString text;
        std::optional<QString> help;
        bool notice = false;
    };
    static Subtitle subtitle(const MediaState &state, const std::optional<QString> &errorMessage, bool openPlayerFailed,
                             bool locked);
    // The speed with 0 to 2 fraction digits and "×", as the badge shows it.
    static QString speedBadgeText(double speed, const QLocale &locale = QLocale());
    // The speed in the locale's plain decimal form (1, 1.25, 0.5).
    static QString speedNumber(double speed, const QLocale &locale = QLocale());

    using MenuEntry = PanelMenu::Entry;
    // The menu for one render's state: favourite, copy link, playback speed, open player.
    static QList<MenuEntry> menuEntries(MediaPanel &media, const MediaState &state);
    // The "More playback actions" button; its menu is built from the state of the latest render.
    static IconButton *makeActionsButton(MediaPanel &media, QWidget *parent);

private:
    bool m_condensed;
    bool m_locked;
    ScrollingMediaText *m_title = nullptr;
    ScrollingMediaText *m_subtitle = nullptr;
    InactiveWindowToolTip *m_noticeTip = nullptr;
    // The notice's whole text while the subtitle line is the failure notice.
    std::optional<QString> m_noticeHelp;
    QHBoxLayout *m_badges = nullptr;
    QWidget *m_badgeRow = nullptr;
};
