#pragma once

#include "Base/Paths.h"
#include "Models/Preferences.h"
#include "Platform/Simulated/SimulatedHost.h"
#include "Store/Store.h"
#include "TestSupport/VirtualTime.h"

#include <QtCore/QString>
#include <QtCore/QTemporaryDir>
#include <QtCore/QVariantMap>

#include <gtest/gtest.h>

#include <memory>

// A store on the simulated host and virtual time, with a temporary directory of its own for its
// data. Nothing is built until a test asks, so it can first set up the host or the data directory.
class StoreFixture : public ::testing::Test
{
protected:
    // Where a development launch keeps its data: "data" in the temporary directory.
    QString dataDirectory() const;
    // Creates the data directory, private to its owner, as an earlier launch leaves it.
    void makeDataDirectory() const;

    // A new store of a development launch on the data directory (the override variable is set).
    // A store made before goes first.
    Store &makeStore();
    // A new store of a release launch: no override, the standard location in the temporary
    // directory.
    Store &makeReleaseStore();
    // A new store of a development launch, started with these preferences in force.
    Store &startStore(const Preferences &preferences = Preferences());
    // The defaults with everything notification mirroring needs switched on.
    static Preferences mirroringPreferences();

    QTemporaryDir m_root;
    // The information dictionary the stores made here are built with (usage descriptions).
    QVariantMap m_bundleInfo;
    VirtualTime m_time;
    SimulatedHost m_host{m_time};
    std::unique_ptr<Paths> m_paths;
    std::unique_ptr<Store> m_store;

private:
    Store &build(Paths::Environment environment);
};
