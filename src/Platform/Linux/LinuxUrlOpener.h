#pragma once

#include "Platform/UrlOpener.h"

#include <QtCore/QObject>
#include <QtCore/QStringList>

#include <functional>
#include <memory>

class DetachedCalls;
class WorkerHandback;

// Links and files handed to the desktop's default handlers through xdg-open, started detached
// with the link as its single argument (never through a shell). The handler that would take a
// link is the default the user's mime-apps lists name for its scheme (a local file: its type). A
// local file is looked at off the main thread before it is handed on, since it may lie on a share
// that does not answer; the hand-off follows on the main thread once the look has answered.
class LinuxUrlOpener final : public UrlOpener
{
public:
    // Starts `program` with `arguments` without waiting for it; whether it started.
    using Launcher = std::function<bool(const QString &program, const QStringList &arguments)>;

    // `opener` is the path of xdg-open, empty when the system has none (nothing opens then).
    // `mimeAppsLists` in their order of precedence. Without a launcher, QProcess starts it.
    LinuxUrlOpener(QString opener, QStringList mimeAppsLists, Launcher launcher = {});
    ~LinuxUrlOpener() override;

    // Looks at local files still waiting on their file systems at once; more are refused.
    static constexpr int MaximumLooks = 4;

    // False for an invalid or relative link, a link of a scheme other than the web's that no
    // application in the mime-apps lists takes, without xdg-open or when it could not start. A
    // local file is handed on later, if it exists then: true says only that it was taken.
    bool open(const QUrl &url) override;
    // Also false for a local file that does not exist, or when too many looks still wait.
    void openThen(const QUrl &url, Answer answered) override;
    // Opens the folder of the first file: desktops have no common call to select a file.
    void reveal(const QList<QUrl> &files) override;
    // The desktop entry identifier (without ".desktop") of the default handler.
    std::optional<QString> applicationIdentifierForURL(const QUrl &url) const override;

    // The desktop entry identifier of the default handler of a media type, e.g. "text/calendar".
    std::optional<QString> defaultApplication(const QString &type) const;

    bool isAvailable() const { return !m_opener.isEmpty(); }

private:
    // `whenLooked` answers for a local file, once it was looked at.
    bool start(const QUrl &url, Answer whenLooked);
    void looked(const QUrl &url, bool exists, const Answer &answered);

    QString m_opener;
    QStringList m_mimeAppsLists;
    Launcher m_launcher;
    // Where the looks hand their answers back.
    QObject m_receiver;
    std::unique_ptr<DetachedCalls> m_looks;
    std::shared_ptr<WorkerHandback> m_handback;
};
