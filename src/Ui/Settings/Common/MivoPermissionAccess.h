#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

class Accessibility;
class UrlOpener;
struct Platform;

// The Accessibility trust flag as the permission rows show it, and the opener of the system
// settings panes the rows point to. The flag is read from the system when the object is made and
// then only when its owner asks (on coming on screen, on each activation of the application, and
// right after a trust request); the object does not watch the system by itself. Panes open through
// the host's opener of links, which hands the address to the system.
class MivoPermissionAccess final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MivoPermissionAccess)
public:
    // The panes the application opens.
    enum class Pane { calendars, accessibility, automation, notifications };

    // Either service may be missing: trust then reads as withheld and no pane opens.
    MivoPermissionAccess(Accessibility *accessibility, UrlOpener *opener, QObject *parent = nullptr);
    explicit MivoPermissionAccess(const Platform &platform, QObject *parent = nullptr);
    ~MivoPermissionAccess() override;

    bool accessibilityGranted() const { return m_accessibilityGranted; }
    void setAccessibilityGranted(bool granted);
    // Sets the flag from the system's trust, read without a prompt.
    void refresh();

    // The address of a pane in the system settings' address scheme.
    static QString address(Pane pane);
    // Opens the pane the address names; a text that is not such an address opens nothing.
    static void openSettings(UrlOpener *opener, const QString &address);
    void openSettings(Pane pane) const;

    static QString addressScheme();

Q_SIGNALS:
    void accessibilityGrantedChanged(bool granted);

private:
    Accessibility *m_accessibility;
    UrlOpener *m_opener;
    bool m_accessibilityGranted = false;
};
