#pragma once

#include "Services/Updates/Updater.h"

#include <QtCore/QByteArray>
#include <QtCore/QVariantMap>

// Launches of the update controller for tests: a release bundle that passes every check.
namespace UpdaterLaunches {

// A canonical base64 text of 32 bytes, not all zero.
inline QString validKey()
{
    QByteArray bytes(32, '\0');
    for (int i = 0; i < 32; ++i)
        bytes[i] = char(i * 7 + 1);
    return QString::fromLatin1(bytes.toBase64());
}

inline Updater::Launch release()
{
    Updater::Launch launch;
    launch.bundle = BundleInfo(
        QVariantMap{
            {BundleInfo::UpdaterModeKey, QStringLiteral("release")},
            {BundleInfo::BuildConfigurationKey, QStringLiteral("release")},
            {BundleInfo::UpdateFeedURLKey, QStringLiteral("https://updates.tessaryn.app/appcast.xml")},
            {BundleInfo::UpdatePublicKeyKey, validKey()},
            {BundleInfo::VersionKey, QStringLiteral("42")},
            {BundleInfo::UpdateVerifyBeforeExtractionKey, true},
        },
        QStringLiteral("/opt/Tessaryn.app"));
    launch.arguments = {QStringLiteral("/opt/Tessaryn.app/tessaryn")};
    return launch;
}

} // namespace UpdaterLaunches
