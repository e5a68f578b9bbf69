#pragma once

#include "Models/MivoPreferences.h"
#include "Platform/Simulated/SimulatedHost.h"
#include "Store/MivoStore.h"
#include "Base/MivoPaths.h"
#include "TestSupport/VirtualTime.h"

#include <QtCore/QTemporaryDir>

#include <memory>

// A store on the simulated host and virtual time, with a private data directory of its own,
// for the lock-screen view and controller tests.
class LockScreenFixture
{
public:
    LockScreenFixture();
    ~LockScreenFixture();
    LockScreenFixture(const LockScreenFixture &) = delete;
    LockScreenFixture &operator=(const LockScreenFixture &) = delete;

    // Preferences that let the widgets show: private interfaces and the lock-screen switch on.
    static MivoPreferences showingPreferences();

    // Changes the store's preferences in force.
    void setPreferences(const MivoPreferences &preferences);

    VirtualTime time;
    SimulatedHost host;
    QTemporaryDir root;
    std::unique_ptr<MivoPaths> paths;
    std::unique_ptr<MivoStore> store;
};
