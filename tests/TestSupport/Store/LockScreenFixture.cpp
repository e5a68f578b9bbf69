/*
 * Builds the data directory first, then the paths that name it, then the store that uses them. The
 * destructor stops the store while the host, time and paths still exist.
 */
#include "TestSupport/Store/LockScreenFixture.h"

#include "TestSupport/PrivateFiles.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

LockScreenFixture::LockScreenFixture() : host(time)
{
    const QString data = root.path() + QStringLiteral("/data");
    QDir().mkpath(data);
    // Sets the mode explicitly, because the one mkpath leaves depends on the umask.
    PrivateFiles::setMode(data, 0700);
    paths = std::make_unique<MivoPaths>(BundleInfo(QVariantMap()),
                                        PrivateFiles::environment({{"TESSARYN_DATA_DIR", QFile::encodeName(data)}}));
    store = std::make_unique<MivoStore>(host.platform(), time, time, *paths, BundleInfo(QVariantMap()));
}

LockScreenFixture::~LockScreenFixture() { store->stop(); }

MivoPreferences LockScreenFixture::showingPreferences()
{
    MivoPreferences preferences;
    preferences.enablePrivateAPIs = true;
    preferences.showOnLockScreen = true;
    return preferences;
}

void LockScreenFixture::setPreferences(const MivoPreferences &preferences) { store->setPreferences(preferences); }
