/*
 * Binds pickers to a text field of the preferences so that the store and the control stay in step.
 * Store changes flow into the picker through a refresh function, and the user's choices flow back
 * through the binding, followed by another refresh.
 */
#include "Ui/Settings/Form/PreferenceControls.h"

#include "Store/Store.h"
#include "Ui/Settings/Common/PreferenceBinding.h"

SettingsSegmentedPicker *PreferenceControls::segmented(Store &store, QString Preferences::*field, const QString &title,
                                                       const QList<SettingsSegmentedPicker::Option> &options,
                                                       QWidget *parent)
{
    auto *picker = new SettingsSegmentedPicker(title, options, parent);
    const PreferenceBinding<QString> binding(store, field);
    // The picker and the binding are captured by value, since the function lives on in the
    // connections after this call returns.
    const auto show = [picker, binding] { picker->setValue(binding.value()); };
    QObject::connect(&store, &Store::preferencesChanged, picker, show);
    QObject::connect(picker, &SettingsSegmentedPicker::chosenByUser, picker, [binding, show](const QString &value) {
        binding.setValue(value);
        show();
    });
    show();
    return picker;
}

SettingsPicker *PreferenceControls::hostPicker(Store &store, QString Preferences::*field, const QString &title,
                                               const QList<HostChoices::Choice> &choices, const InForce &inForce,
                                               QWidget *parent)
{
    QList<SettingsPicker::Option> options;
    for (const HostChoices::Choice &choice : choices)
        options.append({choice.label, choice.value});
    auto *picker = new SettingsPicker(title, options, parent);
    const PreferenceBinding<QString> binding(store, field);
    // inForce is copied and called on every refresh with the raw stored text, so it must hold a
    // callable. Its result has to equal an option's value, or the picker shows none as chosen. The
    // result is not written back.
    const auto show = [picker, binding, inForce] { picker->setValue(inForce(binding.value())); };
    QObject::connect(&store, &Store::preferencesChanged, picker, show);
    QObject::connect(picker, &SettingsPicker::chosenByUser, picker, [binding, show](const QString &value) {
        binding.setValue(value);
        // Refreshing here makes the picker settle on what inForce gives for the new value, without
        // relying on the store's signal.
        show();
    });
    show();
    return picker;
}
