#pragma once

#include "Platform/FileAccess.h"

#include <QtCore/QString>

// Bookmarks as a local file system can keep them: the file's path with its device and inode.
// Resolving fails when nothing is at the path any more and reports the bookmark stale when another
// file (another device or inode) stands there now. Access needs no grant: it opens for every
// local file and closing it does nothing.
class InodeFileAccess final : public FileAccess
{
public:
    InodeFileAccess() = default;

    std::optional<QByteArray> createBookmark(const QUrl &file, Creation options, CodedError *error) override;
    std::optional<Resolved> resolveBookmark(const QByteArray &bookmark, Resolution options, CodedError *error) override;
    // It keeps nothing, so a fresh one serves a worker as well.
    std::shared_ptr<FileBookmarks> workerBookmarks() const override { return std::make_shared<InodeFileAccess>(); }
    bool startAccessing(const QUrl &url) override { return url.isLocalFile(); }
    void stopAccessing(const QUrl &) override { }

    static QString errorDomain() { return QStringLiteral("Tessaryn.FileAccess"); }
    static constexpr int FailureCode = 3;
    // Longer bookmark data is damaged: a path of the longest kind, escaped, fits many times over.
    static constexpr qsizetype MaximumBookmarkBytes = 64 * 1024;
};
