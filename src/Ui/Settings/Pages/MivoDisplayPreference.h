#pragma once

#include <QtCore/QObject>

class MivoSettingsNote;
class MivoSettingsSection;
class MivoStore;
class QComboBox;
class QWidget;

// The display picker of the General page: the "Show on display" menu, the note on where the
// panel shows now and, when some display has no unique identity, the note about it. Its rows
// stand in the section it is given. It keeps no state: it shows the store's display selection and
// preferences whenever they are published and hands every choice to MivoStore::chooseDisplay(),
// which reports failures itself.
class MivoDisplayPreference final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MivoDisplayPreference)
public:
    // The store must outlive the picker; the rows become the section's.
    MivoDisplayPreference(MivoStore &store, MivoSettingsSection &section, QObject *parent = nullptr);
    ~MivoDisplayPreference() override;

    QComboBox *menu() const { return m_menu; }
    // The status note that shows now (one per symbol, as a note keeps its symbol).
    MivoSettingsNote *statusNote() const;
    MivoSettingsNote *identityNote() const { return m_identityNote; }

    // What choosing the option at an index of the menu does.
    void choose(int index);

private:
    void refresh();

    MivoStore &m_store;
    QWidget *m_pickerRow;
    QComboBox *m_menu;
    MivoSettingsNote *m_statusNote;
    MivoSettingsNote *m_fallbackNote;
    MivoSettingsNote *m_identityNote;
};
