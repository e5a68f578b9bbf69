#pragma once

#include "Models/MivoPreferences.h"
#include "Store/HostChoices.h"
#include "Ui/Settings/Common/MivoSettingsPicker.h"
#include "Ui/Settings/Form/MivoSettingsSegmentedPicker.h"

#include <QtCore/QList>
#include <QtCore/QString>

class MivoStore;
class QWidget;

// Controls of the pages bound to one preference field the way the shared bindings bind theirs:
// the control shows the stored value now and whenever the store publishes its preferences, and a
// change the user makes is written through the preference binding (one write, one save), after
// which the stored value shows again.
class MivoPreferenceControls final
{
public:
    MivoPreferenceControls() = delete;

    static MivoSettingsSegmentedPicker *segmented(MivoStore &store, QString MivoPreferences::*field,
                                                  const QString &title,
                                                  const QList<MivoSettingsSegmentedPicker::Option> &options,
                                                  QWidget *parent = nullptr);
    // A menu of the host's choices for a field whose stored value may name none of them (another
    // system's player, an application since removed): it then shows the choice in force instead,
    // `fallback`, and the stored value stays until the user picks one.
    static MivoSettingsPicker *hostPicker(MivoStore &store, QString MivoPreferences::*field, const QString &title,
                                          const QList<HostChoices::Choice> &choices, const QString &fallback,
                                          QWidget *parent = nullptr);
};
