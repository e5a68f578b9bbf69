#pragma once

#include "Ui/Settings/Form/MivoSettingsPageForm.h"

#include <QtCore/QString>

class BundleInfo;
class MivoSymbolLabel;
class QLabel;
class MivoSettingsContext;

// The About page: the application's icon, name, version and tagline, the update settings, the
// licence with the independence disclaimer, two notes on what limits the features, and the way
// back into the first-run setup.
class MivoAboutPage final : public MivoSettingsPageForm
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MivoAboutPage)
public:
    explicit MivoAboutPage(MivoSettingsContext &view, QWidget *parent = nullptr);
    ~MivoAboutPage() override;

    // "Version 1.4 (27)", "Version 1.4" without a build number, "Development build" without a
    // version.
    static QString appVersion(const BundleInfo &bundle);
    static QString licenseName();
    static QString disclaimerText();

    QString versionLine() const;
    MivoSymbolLabel *icon() const { return m_icon; }

private:
    void refresh();

    MivoSettingsContext &m_view;
    MivoSymbolLabel *m_icon;
    QLabel *m_version;
};
