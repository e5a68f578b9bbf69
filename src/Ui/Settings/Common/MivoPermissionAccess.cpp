#include "Ui/Settings/Common/MivoPermissionAccess.h"

#include "Platform/Accessibility.h"
#include "Platform/Platform.h"
#include "Platform/UrlOpener.h"

#include <QtCore/QUrl>

namespace {

struct PaneRow
{
    MivoPermissionAccess::Pane pane;
    const char *address;
};

// The one table of the panes the application opens.
constexpr PaneRow Panes[] = {
    {MivoPermissionAccess::Pane::calendars, "system-settings:privacy/calendars"},
    {MivoPermissionAccess::Pane::accessibility, "system-settings:privacy/accessibility"},
    {MivoPermissionAccess::Pane::automation, "system-settings:privacy/automation"},
    {MivoPermissionAccess::Pane::notifications, "system-settings:notifications"},
};

} // namespace

MivoPermissionAccess::MivoPermissionAccess(Accessibility *accessibility, UrlOpener *opener, QObject *parent)
    : QObject(parent),
      m_accessibility(accessibility),
      m_opener(opener),
      m_accessibilityGranted(accessibility && accessibility->isProcessTrusted())
{
}

MivoPermissionAccess::MivoPermissionAccess(const Platform &platform, QObject *parent)
    : MivoPermissionAccess(platform.accessibility, platform.urlOpener, parent)
{
}

MivoPermissionAccess::~MivoPermissionAccess() = default;

void MivoPermissionAccess::setAccessibilityGranted(bool granted)
{
    if (m_accessibilityGranted == granted)
        return;
    m_accessibilityGranted = granted;
    Q_EMIT accessibilityGrantedChanged(granted);
}

void MivoPermissionAccess::refresh()
{
    setAccessibilityGranted(m_accessibility && m_accessibility->isProcessTrusted());
}

QString MivoPermissionAccess::addressScheme() { return QStringLiteral("system-settings"); }

QString MivoPermissionAccess::address(Pane pane)
{
    for (const PaneRow &row : Panes) {
        if (row.pane == pane)
            return QString::fromLatin1(row.address);
    }
    return QString();
}

void MivoPermissionAccess::openSettings(UrlOpener *opener, const QString &address)
{
    if (!opener || address.isEmpty())
        return;
    // Only an address of the system settings' own scheme, so no other kind of link opens here.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != addressScheme() || url.path().isEmpty())
        return;
    // The answer does not matter: nothing is reported either way.
    opener->open(url);
}

void MivoPermissionAccess::openSettings(Pane pane) const { openSettings(m_opener, address(pane)); }
