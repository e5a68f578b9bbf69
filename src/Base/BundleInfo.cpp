/*
 * Looks up entries of a variant map by key and hands them back only when the stored type is the
 * expected one. The named getters go through string() and turn a missing answer into empty text,
 * so their callers cannot tell an absent key from an empty value. urlSchemes() walks nested lists
 * and maps with the same type checks.
 */
#include "Base/BundleInfo.h"

#include <QtCore/QVariantList>

BundleInfo::BundleInfo(QVariantMap info, QString bundlePath)
    : m_info(std::move(info)),
      m_bundlePath(std::move(bundlePath))
{
}

std::optional<QString> BundleInfo::string(const QString &key) const
{
    const auto it = m_info.constFind(key);
    // The stored type must match exactly, because toString() would also convert: a number 5 would
    // come back as "5".
    if (it == m_info.constEnd() || it->typeId() != QMetaType::QString)
        return std::nullopt;
    return it->toString();
}

std::optional<bool> BundleInfo::boolean(const QString &key) const
{
    const auto it = m_info.constFind(key);
    if (it == m_info.constEnd() || it->typeId() != QMetaType::Bool)
        return std::nullopt;
    return it->toBool();
}

QString BundleInfo::bundleIdentifier() const { return string(BundleIdentifierKey).value_or(QString()); }
QString BundleInfo::shortVersion() const { return string(ShortVersionKey).value_or(QString()); }
QString BundleInfo::version() const { return string(VersionKey).value_or(QString()); }
QString BundleInfo::buildConfiguration() const { return string(BuildConfigurationKey).value_or(QString()); }
QString BundleInfo::sourceTreeSHA256() const { return string(SourceTreeSHA256Key).value_or(QString()); }

// Letter case counts, and a missing identifier reads as empty text, which gives false.
bool BundleInfo::isDevelopmentBuild() const { return bundleIdentifier().endsWith(QStringLiteral(".dev")); }

QStringList BundleInfo::urlSchemes() const
{
    QStringList schemes;
    const QVariant types = m_info.value(URLTypesKey);
    if (types.typeId() != QMetaType::QVariantList)
        return schemes;
    for (const QVariant &entry : types.toList()) {
        if (entry.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariant list = entry.toMap().value(URLSchemesKey);
        // A QStringList has a type id of its own, so schemes stored that way are skipped although
        // they would convert.
        if (list.typeId() != QMetaType::QVariantList)
            continue;
        for (const QVariant &scheme : list.toList()) {
            if (scheme.typeId() == QMetaType::QString)
                schemes.append(scheme.toString());
        }
    }
    return schemes;
}

bool BundleInfo::hasUsageDescription(const QString &key) const
{
    const auto text = string(key);
    return text && !text->trimmed().isEmpty();
}
