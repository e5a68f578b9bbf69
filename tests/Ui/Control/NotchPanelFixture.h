#pragma once

#include "Platform/Simulated/SimulatedDisplays.h"
#include "TestSupport/Store/StoreFixture.h"
#include "Ui/Notch/NotchPanel.h"
#include "Ui/Notch/NotchPanelController.h"
#include "Ui/Notch/NotchView.h"
#include "Ui/Notch/PanelTrackingView.h"

#include <QtCore/QCoreApplication>

#include <memory>

// A started store and its notch panel controller on one notched display, with the pointer far
// from the panel.
class NotchPanelFixture : public StoreFixture
{
protected:
    // A built-in 1512 by 982 display with a 192 by 38 camera housing in the middle of its top.
    static DisplayDescription notchedDisplay()
    {
        DisplayDescription d;
        d.id = 1;
        d.uuid = QStringLiteral("6F1C2A3B-0000-4000-8000-000000000001");
        d.name = QStringLiteral("Built-in Display");
        d.isBuiltIn = true;
        d.frame = QRectF(0, 0, 1512, 982);
        d.visibleFrame = d.frame.adjusted(0, 38, 0, 0);
        d.safeAreaTopInset = 38;
        d.auxiliaryTopLeftArea = QRectF(0, 0, 660, 38);
        d.auxiliaryTopRightArea = QRectF(852, 0, 660, 38);
        return d;
    }

    // Puts the display up, then starts the store with these preferences and the panel controller.
    void startPanel(const DisplayDescription &display = notchedDisplay(),
                    const Preferences &preferences = Preferences())
    {
        m_host.displays().setScreens({display}, 1);
        startStore(preferences);
        m_controller = std::make_unique<NotchPanelController>(*m_store);
        m_controller->pointerLocation = [] { return QPoint(-5000, -5000); };
        m_controller->start();
    }

    void TearDown() override
    {
        m_controller.reset();
        m_store.reset();
        // Retired panels are deleted on a later turn of the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Runs the work due now, a second of animations after it, and the queued events.
    void settle()
    {
        m_time.runPending();
        m_time.advance(std::chrono::seconds(1));
        QCoreApplication::processEvents();
    }

    NotchPanel *panel() const { return m_controller->panel(1); }

    // The notch view the panel hosts; none without a panel.
    NotchView *hosted() const
    {
        const NotchPanel *notch = panel();
        const auto *tracking = notch ? qobject_cast<PanelTrackingView *>(notch->content()) : nullptr;
        return tracking ? tracking->hosting() : nullptr;
    }

    std::unique_ptr<NotchPanelController> m_controller;
};
