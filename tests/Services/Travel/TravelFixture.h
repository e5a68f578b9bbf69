#pragma once

#include "Models/HUD.h"
#include "Platform/Simulated/SimulatedLocationService.h"
#include "Platform/Simulated/SimulatedMapService.h"
#include "Services/Travel/TravelController.h"
#include "TestSupport/VirtualTime.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// Travel controllers on virtual time over the simulated map and location services, with a data
// directory of their own; the alerts they raise are kept in `huds`.
class TravelFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(directory.isValid());
        location.setNow([this] { return time.now(); });
    }

    // A new controller on the fixture's folder; with the bundle it may ask for the device location.
    std::unique_ptr<TravelController> make(bool withBundle = true)
    {
        BundleInfo bundle;
        if (withBundle)
            bundle.set(QStringLiteral("NSLocationWhenInUseUsageDescription"),
                       QStringLiteral("Travel time from where you are."));
        auto travel = std::make_unique<TravelController>(time, time, &maps, &location, bundle, directory.path());
        travel->onHUD = [this](const HUD &hud) { huds.append(hud); };
        return travel;
    }

    // Switched on, driving with a 10-minute buffer, an origin in Berlin, running. With
    // keepSavedOrigin an origin saved by an earlier controller stays.
    std::unique_ptr<TravelController> ready()
    {
        auto travel = make();
        travel->configure(true, QStringLiteral("automobile"), 10);
        if (!keepSavedOrigin || !travel->settings().origin)
            travel->setOrigin(52.52, 13.405);
        travel->start();
        return travel;
    }

    // Lets posted answers (map replies, location answers, queued calls) arrive.
    void settle()
    {
        for (int i = 0; i < 4; ++i) {
            time.runPending();
            QCoreApplication::processEvents();
        }
    }

    bool keepSavedOrigin = false;
    QTemporaryDir directory;
    VirtualTime time;
    SimulatedMapService maps{time};
    SimulatedLocationService location{time};
    QList<HUD> huds;
};
