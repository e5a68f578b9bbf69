#include "Platform/Simulated/SimulatedFileAccess.h"

#include "Platform/Simulated/SimulationScenario.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <cerrno>
#include <sys/stat.h>

namespace {

const QString PathKey = QStringLiteral("path");
const QString DeviceKey = QStringLiteral("device");
const QString InodeKey = QStringLiteral("inode");
const QString ScopedKey = QStringLiteral("scoped");

MivoError failure(const QString &text)
{
    return MivoError{SimulationScenario::errorDomain(), SimulatedFileAccess::FailureCode, text};
}

bool statPath(const QString &path, struct stat *st, MivoError *error)
{
    if (::stat(QFile::encodeName(path).constData(), st) == 0)
        return true;
    if (error)
        *error = MivoError::posix(errno > 0 ? errno : EIO);
    return false;
}

} // namespace

std::optional<QByteArray> SimulatedFileAccess::createBookmark(const QUrl &file, Creation options, MivoError *error)
{
    if (m_bookmarkError) {
        if (error)
            *error = failure(*m_bookmarkError);
        return std::nullopt;
    }
    const bool scoped = options == Creation::securityScopedReadOnly;
    if (scoped && !m_securityScope) {
        if (error)
            *error = failure(QStringLiteral("Security-scoped bookmarks are unavailable."));
        return std::nullopt;
    }
    if (!file.isLocalFile()) {
        if (error)
            *error = failure(QStringLiteral("Only local files can be bookmarked."));
        return std::nullopt;
    }
    const QString path = QDir::cleanPath(file.toLocalFile());
    struct stat st = {};
    if (!statPath(path, &st, error))
        return std::nullopt;
    const QJsonObject bookmark{
        {PathKey, path}, {DeviceKey, double(st.st_dev)}, {InodeKey, double(st.st_ino)}, {ScopedKey, scoped}};
    return QJsonDocument(bookmark).toJson(QJsonDocument::Compact);
}

std::optional<FileAccess::Resolved> SimulatedFileAccess::resolveBookmark(const QByteArray &bookmark, Resolution options,
                                                                         MivoError *error)
{
    const QJsonDocument document = QJsonDocument::fromJson(bookmark);
    const QJsonObject object = document.object();
    const QString path = object.value(PathKey).toString();
    if (!document.isObject() || !path.startsWith(u'/') || !object.value(DeviceKey).isDouble()
        || !object.value(InodeKey).isDouble()) {
        if (error)
            *error = failure(QStringLiteral("The bookmark data is damaged."));
        return std::nullopt;
    }
    if (options == Resolution::securityScoped && !object.value(ScopedKey).toBool()) {
        if (error)
            *error = failure(QStringLiteral("The bookmark carries no security scope."));
        return std::nullopt;
    }
    struct stat st = {};
    if (!statPath(path, &st, error))
        return std::nullopt;
    Resolved resolved;
    resolved.url = QUrl::fromLocalFile(path);
    resolved.stale = double(st.st_dev) != object.value(DeviceKey).toDouble()
        || double(st.st_ino) != object.value(InodeKey).toDouble();
    return resolved;
}

bool SimulatedFileAccess::startAccessing(const QUrl &url)
{
    if (!m_grantsAccess || !url.isLocalFile())
        return false;
    ++m_open[QDir::cleanPath(url.toLocalFile())];
    return true;
}

void SimulatedFileAccess::stopAccessing(const QUrl &url)
{
    const QString path = url.isLocalFile() ? QDir::cleanPath(url.toLocalFile()) : QString();
    const auto it = m_open.find(path);
    if (it == m_open.end() || it.value() == 0) {
        ++m_unbalancedStops;
        return;
    }
    if (--it.value() == 0)
        m_open.erase(it);
}

int SimulatedFileAccess::openAccessCount() const
{
    int total = 0;
    for (const int count : m_open)
        total += count;
    return total;
}

void SimulatedFileAccess::registerScenarioMember(SimulationScenario &scenario)
{
    scenario.addObjectMember(
        QStringLiteral("fileAccess"),
        {QStringLiteral("securityScope"), QStringLiteral("grantsAccess"), QStringLiteral("bookmarkError")},
        [this](const QJsonObject &object, QStringList *) {
            using Parsed = SimulationScenario::Parsed;
            bool scope = m_securityScope;
            bool grants = m_grantsAccess;
            std::optional<QString> bookmarkError = m_bookmarkError;
            QString error;
            if (!SimulationScenario::readBool(object, QStringLiteral("securityScope"), &scope, &error)
                || !SimulationScenario::readBool(object, QStringLiteral("grantsAccess"), &grants, &error)
                || !SimulationScenario::readOptionalText(object, QStringLiteral("bookmarkError"), &bookmarkError,
                                                         &error))
                return Parsed::failure(error);
            return Parsed::ok([this, scope, grants, bookmarkError] {
                m_securityScope = scope;
                m_grantsAccess = grants;
                m_bookmarkError = bookmarkError;
            });
        });
}
