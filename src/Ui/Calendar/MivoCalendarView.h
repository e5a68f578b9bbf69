#pragma once

#include <QtWidgets/QWidget>

class ActivityController;
class Clock;
class QVBoxLayout;

// The calendar of the expanded panel: today's date over the coming events, each with its time,
// or a line saying why there is nothing to list (access off, no events). Details follow the
// controller's redaction: hidden details show only how many events are coming. Condensed
// (beside the media) it lists fewer events.
class MivoCalendarView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MivoCalendarView)

public:
    // The controller and clock must outlive the view.
    MivoCalendarView(ActivityController &activities, const Clock &clock, bool condensed, QWidget *parent = nullptr);

    bool condensed() const { return m_condensed; }
    // The texts shown, top to bottom.
    QStringList lines() const { return m_lines; }

    int maximumEvents() const { return m_condensed ? 3 : 4; }

private:
    void render();

    ActivityController &m_activities;
    const Clock &m_clock;
    bool m_condensed;
    QVBoxLayout *m_column = nullptr;
    QStringList m_lines;
};
