/*
 * Creates stores on demand: the development and release variants differ only in their environment
 * and meet in build(), which replaces any earlier store. The host, time and temporary directory
 * stay the same across stores, so a test can imitate a relaunch.
 */
#include "TestSupport/Store/StoreFixture.h"

#include "TestSupport/PrivateFiles.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

QString StoreFixture::dataDirectory() const { return m_root.path() + QStringLiteral("/data"); }

void StoreFixture::makeDataDirectory() const
{
    QDir().mkpath(dataDirectory());
    PrivateFiles::setMode(dataDirectory(), 0700);
}

Store &StoreFixture::makeStore()
{
    return build(PrivateFiles::environment({{"TESSARYN_DATA_DIR", QFile::encodeName(dataDirectory())}}));
}

Store &StoreFixture::makeReleaseStore() { return build(PrivateFiles::environment({}, m_root.path())); }

Store &StoreFixture::startStore(const Preferences &preferences)
{
    Store &store = makeStore();
    // Set before start(), so the store starts with these preferences already in force.
    store.setPreferences(preferences);
    store.start();
    return store;
}

Preferences StoreFixture::mirroringPreferences()
{
    Preferences p;
    p.mirrorSystemNotifications = true;
    p.enableNotifications = true;
    p.enablePrivateAPIs = true;
    return p;
}

// The returned reference is valid only until the next build, which destroys the store behind it.
Store &StoreFixture::build(Paths::Environment environment)
{
    EXPECT_TRUE(m_root.isValid());
    // The store keeps a reference to its paths, so it goes before them.
    m_store.reset();
    m_paths = std::make_unique<Paths>(BundleInfo(QVariantMap()), std::move(environment));
    m_store = std::make_unique<Store>(m_host.platform(), m_time, m_time, *m_paths, BundleInfo(m_bundleInfo));
    return *m_store;
}
