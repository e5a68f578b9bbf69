#pragma once

#include "Platform/UrlOpener.h"

#include <QtCore/QStringList>

#include <functional>

// Links and files handed to the desktop's default handlers through xdg-open, started detached
// with the link as its single argument (never through a shell). The handler that would take a
// link is the default the user's mime-apps lists name for its scheme (a local file: its type).
class LinuxUrlOpener final : public UrlOpener
{
public:
    // Starts `program` with `arguments` without waiting for it; whether it started.
    using Launcher = std::function<bool(const QString &program, const QStringList &arguments)>;

    // `opener` is the path of xdg-open, empty when the system has none (nothing opens then).
    // `mimeAppsLists` in their order of precedence. Without a launcher, QProcess starts it.
    LinuxUrlOpener(QString opener, QStringList mimeAppsLists, Launcher launcher = {});

    // False for an invalid or relative link, a local file that does not exist, a link of a scheme
    // other than the web's that no application in the mime-apps lists takes, without xdg-open or
    // when it could not start.
    bool open(const QUrl &url) override;
    // Opens the folder of the first file: desktops have no common call to select a file.
    void reveal(const QList<QUrl> &files) override;
    // The desktop entry identifier (without ".desktop") of the default handler.
    std::optional<QString> applicationIdentifierForURL(const QUrl &url) const override;

    // The desktop entry identifier of the default handler of a media type, e.g. "text/calendar".
    std::optional<QString> defaultApplication(const QString &type) const;

    bool isAvailable() const { return !m_opener.isEmpty(); }

private:
    QString m_opener;
    QStringList m_mimeAppsLists;
    Launcher m_launcher;
};
