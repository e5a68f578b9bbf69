/*
 * Simulates file bookmarks and scoped file access, with failures that a scenario can switch on.
 * Bookmark calls go to an inner bookmark object once the scripted failures have been ruled out.
 * Access calls keep a count per path, so a test can see what is still open and how many stops had
 * no matching start.
 */
#include "Platform/Simulated/SimulatedFileAccess.h"

#include "Platform/Simulated/SimulationScenario.h"

#include <QtCore/QDir>

namespace {

CodedError failure(const QString &text)
{
    return CodedError{SimulationScenario::errorDomain(), SimulatedFileAccess::FailureCode, text};
}

} // namespace

std::optional<QByteArray> SimulatedFileAccess::createBookmark(const QUrl &file, Creation options, CodedError *error)
{
    // The scripted error comes before the scope check and applies to every kind of bookmark. The
    // error pointer may be null.
    if (m_bookmarkError) {
        if (error)
            *error = failure(*m_bookmarkError);
        return std::nullopt;
    }
    if (options == Creation::securityScopedReadOnly && !m_securityScope) {
        if (error)
            *error = failure(QStringLiteral("Security-scoped bookmarks are unavailable."));
        return std::nullopt;
    }
    return m_files.createBookmark(file, options, error);
}

std::optional<FileAccess::Resolved> SimulatedFileAccess::resolveBookmark(const QByteArray &bookmark, Resolution options,
                                                                         CodedError *error)
{
    // The scripted bookmark error and the scope setting affect creation, not resolving.
    return m_files.resolveBookmark(bookmark, options, error);
}

std::shared_ptr<FileBookmarks> SimulatedFileAccess::workerBookmarks() const
{
    // The copy takes the bookmark settings as they are now. Later scenario changes do not reach
    // it, and it starts without the open accesses counted here.
    auto copy = std::make_shared<SimulatedFileAccess>();
    copy->m_securityScope = m_securityScope;
    copy->m_bookmarkError = m_bookmarkError;
    return copy;
}

bool SimulatedFileAccess::startAccessing(const QUrl &url)
{
    if (!m_grantsAccess || !url.isLocalFile())
        return false;
    // Cleaning the path makes spellings such as /a/./b and /a/b share one count, so start and stop
    // may use different ones.
    ++m_open[QDir::cleanPath(url.toLocalFile())];
    return true;
}

void SimulatedFileAccess::stopAccessing(const QUrl &url)
{
    // Access already open can be stopped even after grantsAccess was turned off, since that
    // setting is not consulted here.
    const QString path = url.isLocalFile() ? QDir::cleanPath(url.toLocalFile()) : QString();
    const auto it = m_open.find(path);
    if (it == m_open.end() || it.value() == 0) {
        ++m_unbalancedStops;
        return;
    }
    // Nested starts need as many stops. The path is dropped at zero, so a further stop counts as
    // unbalanced.
    if (--it.value() == 0)
        m_open.erase(it);
}

// Counts accesses, not paths: two starts on one file and one on another give 3.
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
            // The locals start from the current settings, so absent keys change nothing, and a
            // failed read leaves the members untouched.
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
