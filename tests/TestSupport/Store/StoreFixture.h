#pragma once

#include "Base/MivoPaths.h"
#include "Models/MivoPreferences.h"
#include "Platform/Simulated/SimulatedHost.h"
#include "Store/MivoStore.h"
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
    MivoStore &makeStore();
    // A new store of a release launch: no override, the standard location in the temporary
    // directory.
    MivoStore &makeReleaseStore();
    // A new store of a development launch, started with these preferences in force.
    MivoStore &startStore(const MivoPreferences &preferences = MivoPreferences());
    // The defaults with everything notification mirroring needs switched on.
    static MivoPreferences mirroringPreferences();

    QTemporaryDir m_root;
    // The information dictionary the stores made here are built with (usage descriptions).
    QVariantMap m_bundleInfo;
    VirtualTime m_time;
    SimulatedHost m_host{m_time};
    std::unique_ptr<MivoPaths> m_paths;
    std::unique_ptr<MivoStore> m_store;

private:
    MivoStore &build(MivoPaths::Environment environment);
};
