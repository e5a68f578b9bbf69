#pragma once

#include <QtCore/QObject>

class SettingsNote;
class SettingsSection;
class Store;
class QComboBox;
class QWidget;

// The display picker of the General page: the "Show on display" menu, the note on where the
// panel shows now and, when some display has no unique identity, the note about it. Its rows
// stand in the section it is given. It keeps no state: it shows the store's display selection and
// preferences whenever they are published and hands every choice to Store::chooseDisplay(),
// which reports failures itself.
class DisplayPreference final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DisplayPreference)
public:
    // The store must outlive the picker; the rows become the section's.
    DisplayPreference(Store &store, SettingsSection &section, QObject *parent = nullptr);
    ~DisplayPreference() override;

    QComboBox *menu() const { return m_menu; }
    // The status note that shows now (one per symbol, as a note keeps its symbol).
    SettingsNote *statusNote() const;
    SettingsNote *identityNote() const { return m_identityNote; }

    // What choosing the option at an index of the menu does.
    void choose(int index);

private:
    void refresh();

    Store &m_store;
    QWidget *m_pickerRow;
    QComboBox *m_menu;
    SettingsNote *m_statusNote;
    SettingsNote *m_fallbackNote;
    SettingsNote *m_identityNote;
};
