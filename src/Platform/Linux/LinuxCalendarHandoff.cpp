/*
 * Sorts links by scheme: those of the system calendar start the default calendar application, and
 * other links pass to the desktop's link opener. open, openThen and applicationIdentifierForURL
 * each make that split first and then rely on calendarApplicationPath to find the application. The
 * path is looked up anew on each request, so a changed default takes effect without a restart.
 */
#include "Platform/Linux/LinuxCalendarHandoff.h"

#include "Platform/Linux/LinuxApplications.h"
#include "Platform/Linux/LinuxUrlOpener.h"

namespace {

// The identity under which the panel asks for the system calendar on every host.
const QString SystemCalendarIdentity = QStringLiteral("com.apple.iCal");

} // namespace

LinuxCalendarHandoff::LinuxCalendarHandoff(LinuxUrlOpener &links, LinuxApplications &applications)
    : m_links(links),
      m_applications(applications)
{
}

bool LinuxCalendarHandoff::isSystemCalendarLink(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1StringView("calshow") || scheme == QLatin1StringView("ical"));
}

std::optional<QString> LinuxCalendarHandoff::calendarApplicationPath() const
{
    // There are two ways to end up with none: no default handler is set for the type, or the
    // handler named has no entry among the known applications.
    const std::optional<QString> identifier = m_links.defaultApplication(QStringLiteral("text/calendar"));
    return identifier ? m_applications.applicationPath(*identifier) : std::nullopt;
}

// For a calendar link, true means that an application was found and its launch requested, not that
// it started; openThen reports the outcome of the launch.
bool LinuxCalendarHandoff::open(const QUrl &url)
{
    if (!isSystemCalendarLink(url))
        return m_links.open(url);
    const std::optional<QString> path = calendarApplicationPath();
    if (!path)
        return false;
    // The entry was read and found a moment ago; a launch that fails after all has no one to tell.
    m_applications.openApplication(*path, [](std::optional<QString>) {});
    return true;
}

void LinuxCalendarHandoff::openThen(const QUrl &url, Answer answered)
{
    if (!isSystemCalendarLink(url)) {
        m_links.openThen(url, std::move(answered));
        return;
    }
    const std::optional<QString> path = calendarApplicationPath();
    if (!path) {
        // The answer comes before openThen returns in this case, so a caller must be ready for its
        // callback to run during the call.
        answered(false);
        return;
    }
    // The callback is moved into the launch's completion, and a launch without an error counts as
    // success.
    m_applications.openApplication(
        *path, [answered = std::move(answered)](std::optional<QString> error) { answered(!error.has_value()); });
}

void LinuxCalendarHandoff::reveal(const QList<QUrl> &files) { m_links.reveal(files); }

std::optional<QString> LinuxCalendarHandoff::applicationIdentifierForURL(const QUrl &url) const
{
    if (!isSystemCalendarLink(url))
        return m_links.applicationIdentifierForURL(url);
    // The path serves only as proof that a calendar application exists. Whichever application it
    // is, callers get the same fixed identity and can compare against it.
    return calendarApplicationPath() ? std::optional(SystemCalendarIdentity) : std::nullopt;
}
