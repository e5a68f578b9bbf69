#pragma once

#include "Platform/Desktop/InodeFileAccess.h"
#include "Platform/FileAccess.h"

#include <QtCore/QHash>
#include <QtCore/QString>

class SimulationScenario;

// Bookmarks of the local file system (InodeFileAccess), which a scenario can refuse. Accesses are
// counted per path, so tests can see that every opened access was closed exactly once.
class SimulatedFileAccess final : public FileAccess
{
public:
    SimulatedFileAccess() = default;

    std::optional<QByteArray> createBookmark(const QUrl &file, Creation options, CodedError *error) override;
    std::optional<Resolved> resolveBookmark(const QByteArray &bookmark, Resolution options, CodedError *error) override;
    // A copy with the scenario's bookmark settings as they are now, and no accesses.
    std::shared_ptr<FileBookmarks> workerBookmarks() const override;
    bool startAccessing(const QUrl &url) override;
    void stopAccessing(const QUrl &url) override;

    // Accesses opened and not yet closed, in all and for one local path.
    int openAccessCount() const;
    int openAccessCount(const QString &path) const { return m_open.value(path); }
    // Closes of a URL that had no open access: each one is a fault of the caller.
    int unbalancedStops() const { return m_unbalancedStops; }

    // Security-scoped bookmarks can be made (true by default); without them only plain ones.
    void setSecurityScope(bool available) { m_securityScope = available; }
    // startAccessing() opens accesses (true by default).
    void setGrantsAccess(bool grants) { m_grantsAccess = grants; }
    // When set, making any bookmark fails with this text.
    void setBookmarkError(std::optional<QString> text) { m_bookmarkError = std::move(text); }

    static constexpr int FailureCode = 3;

    // Registers the "fileAccess" member: an object with "securityScope" and "grantsAccess" (true
    // or false) and "bookmarkError" (text, or null for none).
    void registerScenarioMember(SimulationScenario &scenario);

private:
    bool m_securityScope = true;
    bool m_grantsAccess = true;
    std::optional<QString> m_bookmarkError;
    InodeFileAccess m_files;
    QHash<QString, int> m_open;
    int m_unbalancedStops = 0;
};
