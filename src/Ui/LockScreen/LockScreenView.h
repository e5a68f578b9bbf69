#pragma once

#include "Models/Preferences.h"
#include "Ui/Notch/WindowShaper.h"

#include <QtWidgets/QWidget>

class Clock;
class LockCalendarSection;
class LockSystemSection;
class LockWeatherSection;
class MediaSurface;
class Store;
class QScrollArea;
class QVBoxLayout;
class Scheduler;
class WeatherReadings;
class Workspace;

// The content of a lock-screen widget panel: up to three rows in a scrolling column (now
// playing; calendar beside weather; battery, Focus and Bluetooth), each present only while its
// preferences enable it, on the translucent surface the nowPlayingStyle preference chooses.
// It follows the store's preferences and hands the rest to its sections.
class LockScreenView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LockScreenView)

public:
    // The store, the weather readings, `clock`, `scheduler` and `workspace` must outlive the
    // view. A null workspace means the system does not reduce motion.
    LockScreenView(Store &store, WeatherReadings &weather, const Clock &clock, Scheduler &scheduler,
                   Workspace *workspace, QWidget *parent = nullptr);
    ~LockScreenView() override;

    // The rows as they are now; null when absent.
    MediaSurface *mediaSurface() const { return m_media; }
    QWidget *middleRow() const { return m_middleRow; }
    LockCalendarSection *calendarSection() const { return m_calendar; }
    LockWeatherSection *weatherSection() const { return m_weather; }
    LockSystemSection *systemSection() const { return m_system; }
    // The framed, scrolling part that carries the surface.
    QWidget *surface() const;
    QScrollArea *scrollArea() const { return m_scroll; }
    QString surfaceStyle() const;

    QSize sizeHint() const override;

    // The widest the surface gets; wider panels centre it.
    static constexpr int MaximumWidth = 560;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    class Frame;

    // What decides which rows exist and how they are made.
    struct Rows
    {
        bool media = false;
        bool calendar = false;
        bool weather = false;
        bool battery = false;
        bool focus = false;
        bool bluetooth = false;
        bool showPrivateContent = false;
        bool showPlaybackIndicator = false;
        bool showLiveWaveform = false;
        bool musicColorAccent = false;
        bool reduceMotion = false;

        static Rows from(const Preferences &preferences);
        bool operator==(const Rows &) const = default;
    };

    void apply(const Preferences &preferences);
    void rebuild(const Preferences &preferences);
    bool systemReducesMotion() const;
    // Cuts the window to the rounded surface (see WindowShaper).
    void updateWindowShape();

    Store &m_store;
    WeatherReadings &m_weatherReadings;
    const Clock &m_clock;
    Scheduler &m_scheduler;
    Workspace *m_workspace;

    Frame *m_frame = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_column = nullptr;
    QVBoxLayout *m_columnLayout = nullptr;
    std::optional<Rows> m_rows;
    WindowShaper m_shaper;
    MediaSurface *m_media = nullptr;
    QWidget *m_middleRow = nullptr;
    LockCalendarSection *m_calendar = nullptr;
    LockWeatherSection *m_weather = nullptr;
    LockSystemSection *m_system = nullptr;
};
