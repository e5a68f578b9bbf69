#pragma once

#include "Base/Clock.h"
#include "Base/Paths.h"
#include "Base/Scheduler.h"
#include "Platform/Simulated/SimulatedHost.h"
#include "Store/Store.h"

#include <QtCore/QTemporaryDir>

// What a development launch reads of its environment, with its data in "data" inside directory,
// which must outlive it.
Paths::Environment benchEnvironment(const QTemporaryDir &directory);

// A store on the simulated host and the real clock, with a data directory of its own.
struct BenchStore
{
    BenchStore();

    QTemporaryDir directory;
    SystemClock clock;
    QtScheduler scheduler;
    SimulatedHost host;
    Paths paths;
    Store store;
};
