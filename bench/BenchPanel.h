#pragma once

#include "BenchStore.h"
#include "Ui/Notch/NotchPanelController.h"

#include <QtCore/QHash>
#include <QtCore/QObject>

#include <functional>
#include <memory>

class AudioBars;
class NotchPanel;
class NotchView;
class QWidget;

// The panel as a user meets it, on the real clock and timers, shared by the benchmarks that run
// it: a store playing the demo track and its panel controller with one panel.

// The CPU time of every thread of the process so far, in milliseconds.
double processCpuMilliseconds();
// Runs the event loop, sleeping while nothing is due, until `done` holds (looked at every 5 ms)
// or the time is up.
void runUntil(const std::function<bool()> &done, int milliseconds);
void runFor(int milliseconds);

// Counts paint events per widget of one window, and the window's resizes.
class PaintCounter final : public QObject
{
public:
    void watch(QWidget *root);
    QHash<const QObject *, int> paints;
    int resizes = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// A started store playing the demo track, and its panel controller with one panel. The demo's
// calendar alert shows as a HUD until the user looks: one expand and collapse, as the measured
// sessions begin.
struct PlayingPanel
{
    PlayingPanel();

    NotchPanel *panel() const;
    NotchView *view() const;
    // The pulsing bars of the collapsed row.
    AudioBars *bars() const;
    bool ready() const;
    // Expands or collapses through the store and runs the event loop until the panel settles.
    void toggle(bool expand);

    BenchStore bench;
    std::unique_ptr<NotchPanelController> controller;
};
