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

MivoStore &StoreFixture::makeStore()
{
    return build(PrivateFiles::environment({{"TESSARYN_DATA_DIR", QFile::encodeName(dataDirectory())}}));
}

MivoStore &StoreFixture::makeReleaseStore() { return build(PrivateFiles::environment({}, m_root.path())); }

MivoStore &StoreFixture::startStore(const MivoPreferences &preferences)
{
    MivoStore &store = makeStore();
    store.setPreferences(preferences);
    store.start();
    return store;
}

MivoPreferences StoreFixture::mirroringPreferences()
{
    MivoPreferences p;
    p.mirrorSystemNotifications = true;
    p.enableNotifications = true;
    p.enablePrivateAPIs = true;
    return p;
}

MivoStore &StoreFixture::build(MivoPaths::Environment environment)
{
    EXPECT_TRUE(m_root.isValid());
    // The store keeps a reference to its paths, so it goes before them.
    m_store.reset();
    m_paths = std::make_unique<MivoPaths>(BundleInfo(QVariantMap()), std::move(environment));
    m_store = std::make_unique<MivoStore>(m_host.platform(), m_time, m_time, *m_paths, BundleInfo(m_bundleInfo));
    return *m_store;
}
