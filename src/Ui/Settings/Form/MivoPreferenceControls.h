#pragma once

#include "Models/MivoPreferences.h"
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
};
