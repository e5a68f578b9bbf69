#pragma once

#include "Models/Preferences.h"
#include "Store/HostChoices.h"
#include "Ui/Settings/Common/SettingsPicker.h"
#include "Ui/Settings/Form/SettingsSegmentedPicker.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>

class Store;
class QWidget;

// Controls of the pages bound to one preference field the way the shared bindings bind theirs:
// the control shows the stored value now and whenever the store publishes its preferences, and a
// change the user makes is written through the preference binding (one write, one save), after
// which the stored value shows again.
class PreferenceControls final
{
public:
    PreferenceControls() = delete;

    static SettingsSegmentedPicker *segmented(Store &store, QString Preferences::*field, const QString &title,
                                              const QList<SettingsSegmentedPicker::Option> &options,
                                              QWidget *parent = nullptr);
    // A menu of the host's choices for a field whose stored value may name none of them (another
    // system's player, an application since removed) or name one in an earlier form: it shows the
    // choice `inForce` makes of the stored value, which stays until the user picks one.
    using InForce = std::function<QString(const QString &stored)>;
    static SettingsPicker *hostPicker(Store &store, QString Preferences::*field, const QString &title,
                                      const QList<HostChoices::Choice> &choices, const InForce &inForce,
                                      QWidget *parent = nullptr);
};
