#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

class SettingsSection;
class QVBoxLayout;

// The content of one settings page: its form sections, top to bottom, lined up with the page
// header. Pages derive from it and add their sections in order.
class SettingsPageForm : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsPageForm)
public:
    explicit SettingsPageForm(QWidget *parent = nullptr);
    ~SettingsPageForm() override;

    // A new section after those added before; an empty title leaves out its header.
    SettingsSection *addSection(const QString &title = QString());
    QList<SettingsSection *> sections() const { return m_sections; }

    static constexpr int SectionSpacing = 20;

private:
    QVBoxLayout *m_column;
    QList<SettingsSection *> m_sections;
};
