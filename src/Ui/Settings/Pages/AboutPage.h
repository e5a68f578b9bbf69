#pragma once

#include "Ui/Settings/Form/SettingsPageForm.h"

#include <QtCore/QString>

class BundleInfo;
class SymbolLabel;
class QLabel;
class SettingsContext;

// The About page: the application's icon, name, version and tagline, the update settings, the
// licence with the independence disclaimer, two notes on what limits the features, and the way
// back into the first-run setup.
class AboutPage final : public SettingsPageForm
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AboutPage)
public:
    explicit AboutPage(SettingsContext &view, QWidget *parent = nullptr);
    ~AboutPage() override;

    // "Version 1.4 (27)", "Version 1.4" without a build number, "Development build" without a
    // version.
    static QString appVersion(const BundleInfo &bundle);
    static QString licenseName();
    static QString disclaimerText();

    QString versionLine() const;
    SymbolLabel *icon() const { return m_icon; }

private:
    void refresh();

    SettingsContext &m_view;
    SymbolLabel *m_icon;
    QLabel *m_version;
};
