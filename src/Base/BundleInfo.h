#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <optional>

// The application's information dictionary: build facts, URL schemes, usage descriptions and
// updater keys. Generated at configure time; tests build their own to try other configurations.
class BundleInfo final
{
public:
    BundleInfo() = default;
    explicit BundleInfo(QVariantMap info, QString bundlePath = {});

    // The dictionary this build was configured with.
    static BundleInfo fromBuild();

    // Typed reads: a key of the wrong type counts as missing.
    std::optional<QString> string(const QString &key) const;
    std::optional<bool> boolean(const QString &key) const;
    QVariant value(const QString &key) const { return m_info.value(key); }
    bool contains(const QString &key) const { return m_info.contains(key); }

    void set(const QString &key, const QVariant &value) { m_info.insert(key, value); }
    void remove(const QString &key) { m_info.remove(key); }

    const QVariantMap &dictionary() const { return m_info; }
    // Location of the installed application (the executable's directory when not installed).
    QString bundlePath() const { return m_bundlePath; }
    void setBundlePath(const QString &path) { m_bundlePath = path; }

    QString bundleIdentifier() const;
    QString shortVersion() const;
    QString version() const;
    QString buildConfiguration() const;
    QString sourceTreeSHA256() const;
    // Development builds carry a bundle identifier ending in ".dev".
    bool isDevelopmentBuild() const;
    // Schemes listed under CFBundleURLTypes/CFBundleURLSchemes; entries of another shape add nothing.
    QStringList urlSchemes() const;
    // True when the key holds text that is not blank after trimming.
    bool hasUsageDescription(const QString &key) const;

    bool operator==(const BundleInfo &) const = default;

    // Keys of the dictionary.
    static inline const QString BundleIdentifierKey = QStringLiteral("CFBundleIdentifier");
    static inline const QString ShortVersionKey = QStringLiteral("CFBundleShortVersionString");
    static inline const QString VersionKey = QStringLiteral("CFBundleVersion");
    static inline const QString URLTypesKey = QStringLiteral("CFBundleURLTypes");
    static inline const QString URLSchemesKey = QStringLiteral("CFBundleURLSchemes");
    static inline const QString BuildConfigurationKey = QStringLiteral("TessarynBuildConfiguration");
    static inline const QString UpdaterModeKey = QStringLiteral("TessarynUpdaterMode");
    static inline const QString SourceTreeSHA256Key = QStringLiteral("TessarynSourceTreeSHA256");
    static inline const QString UpdateFeedURLKey = QStringLiteral("TessarynUpdateFeedURL");
    static inline const QString UpdatePublicKeyKey = QStringLiteral("TessarynUpdatePublicKey");
    static inline const QString UpdateVerifyBeforeExtractionKey = QStringLiteral(
        "TessarynUpdateVerifyBeforeExtraction");
    static inline const QString UpdaterDefaultsDomainKey = QStringLiteral("TessarynUpdaterDefaultsDomain");

private:
    QVariantMap m_info;
    QString m_bundlePath;
};
