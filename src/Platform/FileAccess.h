#pragma once

#include "Platform/FileBookmarks.h"

#include <QtCore/QUrl>

#include <memory>

// Bookmarks of files the user chose and the access the system grants to them. An access opened on
// a URL must be closed exactly once; opening and closing touch no file.
class FileAccess : public FileBookmarks
{
public:
    // Bookmark calls as this host makes them now, owned by the job that runs them on a worker, so
    // that they stay valid however long a file system keeps that job and whatever goes at exit.
    virtual std::shared_ptr<FileBookmarks> workerBookmarks() const = 0;
    // True when an access was opened on the URL and must later be closed with stopAccessing().
    virtual bool startAccessing(const QUrl &url) = 0;
    virtual void stopAccessing(const QUrl &url) = 0;
};
