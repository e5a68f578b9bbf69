/*
 * Hands a link to the opener program by one of two routes, both beginning in start(). A web link,
 * or one whose scheme has a default application, is launched within the call. A local file goes to
 * a worker that only checks that it exists; the result returns through m_handback to looked(),
 * which launches the opener. The default applications come from the mime-apps lists, searched in
 * order.
 */
#include "Platform/Linux/LinuxUrlOpener.h"

#include "Base/DetachedCalls.h"
#include "Base/WorkerHandback.h"
#include "Platform/Linux/DesktopKeyFile.h"

#include <QtCore/QFileInfo>
#include <QtCore/QMimeDatabase>
#include <QtCore/QProcess>

LinuxUrlOpener::LinuxUrlOpener(QString opener, QStringList mimeAppsLists, Launcher launcher)
    : m_opener(std::move(opener)),
      m_mimeAppsLists(std::move(mimeAppsLists)),
      m_launcher(std::move(launcher)),
      m_looks(std::make_unique<DetachedCalls>("open-look", MaximumLooks)),
      m_handback(std::make_shared<WorkerHandback>(&m_receiver))
{
    if (!m_launcher) {
        m_launcher = [](const QString &program, const QStringList &arguments) {
            return QProcess::startDetached(program, arguments);
        };
    }
}

// The looks carry a plain pointer to this object, so the handback is closed before any member is
// destroyed.
LinuxUrlOpener::~LinuxUrlOpener() { m_handback->close(); }

bool LinuxUrlOpener::open(const QUrl &url) { return start(url, {}); }

void LinuxUrlOpener::openThen(const QUrl &url, Answer answered)
{
    // A local file that was taken answers once it has been looked at.
    const bool taken = start(url, answered);
    // The answer comes from one place only: from looked() for a local file that was taken, from
    // here for everything else.
    if (!taken || !url.isLocalFile())
        answered(taken);
}

bool LinuxUrlOpener::start(const QUrl &url, Answer whenLooked)
{
    if (m_opener.isEmpty() || !url.isValid() || url.isRelative())
        return false;
    // The task owns copies of the link, the answer and the shared handback, since the caller's
    // references may be gone by the time it runs.
    if (url.isLocalFile()) {
        // The file may lie on a share that does not answer: looked at off the main thread.
        return m_looks->start(
            [path = url.toLocalFile(), url, handback = m_handback, owner = this, answered = std::move(whenLooked)] {
                const bool exists = QFileInfo::exists(path);
                handback->post([owner, url, exists, answered] { owner->looked(url, exists, answered); });
            });
    }
    // A scheme no application takes would reach the browser as a last resort: refused instead.
    const QString scheme = url.scheme().toLower();
    // The web's schemes pass without a lookup. A mailto link needs a usable entry for
    // x-scheme-handler/mailto in one of the lists.
    if (scheme != QLatin1StringView("http") && scheme != QLatin1StringView("https")
        && !defaultApplication(QStringLiteral("x-scheme-handler/") + scheme))
        return false;
    // A link always starts with its scheme, so xdg-open never takes it for an option.
    return m_launcher(m_opener, {url.toString(QUrl::FullyEncoded)});
}

void LinuxUrlOpener::looked(const QUrl &url, bool exists, const Answer &answered)
{
    const bool opened = exists && m_launcher(m_opener, {url.toString(QUrl::FullyEncoded)});
    // open() passes an empty answer, so there may be nobody to tell.
    if (answered)
        answered(opened);
}

void LinuxUrlOpener::reveal(const QList<QUrl> &files)
{
    // For /home/a/b.txt this opens /home/a, which is itself a local file link and takes the worker
    // route.
    if (!files.isEmpty() && files.first().isLocalFile())
        open(QUrl::fromLocalFile(QFileInfo(files.first().toLocalFile()).absolutePath()));
}

std::optional<QString> LinuxUrlOpener::applicationIdentifierForURL(const QUrl &url) const
{
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    // MatchExtension goes by the file's name alone, so the content is not read here.
    const QString type = url.isLocalFile()
        ? QMimeDatabase().mimeTypeForFile(url.toLocalFile(), QMimeDatabase::MatchExtension).name()
        : QStringLiteral("x-scheme-handler/") + url.scheme().toLower();
    return defaultApplication(type);
}

std::optional<QString> LinuxUrlOpener::defaultApplication(const QString &type) const
{
    for (const QString &path : m_mimeAppsLists) {
        const std::optional<DesktopKeyFile> list = DesktopKeyFile::read(path);
        if (!list)
            continue;
        for (const QString &entry :
             list->value(QStringLiteral("Default Applications"), type).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            // The first usable entry of the first list that has one wins.
            // "viewer.desktop;other.desktop;" gives "viewer"; a bare ".desktop" is exactly 8
            // characters long and is passed over, as it would leave an empty identifier.
            if (entry.endsWith(QLatin1StringView(".desktop")) && entry.size() > 8)
                return entry.chopped(8);
        }
    }
    return std::nullopt;
}
