#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

class MivoSettingsSection;
class QVBoxLayout;

// The content of one settings page: its form sections, top to bottom, lined up with the page
// header. Pages derive from it and add their sections in order.
class MivoSettingsPageForm : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MivoSettingsPageForm)
public:
    explicit MivoSettingsPageForm(QWidget *parent = nullptr);
    ~MivoSettingsPageForm() override;

    // A new section after those added before; an empty title leaves out its header.
    MivoSettingsSection *addSection(const QString &title = QString());
    QList<MivoSettingsSection *> sections() const { return m_sections; }

    static constexpr int SectionSpacing = 20;

private:
    QVBoxLayout *m_column;
    QList<MivoSettingsSection *> m_sections;
};
