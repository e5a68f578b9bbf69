/*
 * Creates pickers tied to one text field of the preferences. In each, a small refresh function
 * copies the stored value into the control; it runs once at creation, on every preferencesChanged,
 * and again after the user's choice has been written through the binding. The store thus stays the
 * source of what is shown.
 */
#include "Ui/Settings/Form/MivoPreferenceControls.h"

#include "Store/MivoStore.h"
#include "Ui/Settings/Common/MivoPreferenceBinding.h"

#include <algorithm>

MivoSettingsSegmentedPicker *
MivoPreferenceControls::segmented(MivoStore &store, QString MivoPreferences::*field, const QString &title,
                                  const QList<MivoSettingsSegmentedPicker::Option> &options, QWidget *parent)
{
    auto *picker = new MivoSettingsSegmentedPicker(title, options, parent);
    const MivoPreferenceBinding<QString> binding(store, field);
    const auto show = [picker, binding] { picker->setValue(binding.value()); };
    // The picker is the context object, so Qt drops the connection when the picker is destroyed
    // and the captured pointer is not used after that.
    QObject::connect(&store, &MivoStore::preferencesChanged, picker, show);
    QObject::connect(picker, &MivoSettingsSegmentedPicker::chosenByUser, picker, [binding, show](const QString &value) {
        binding.setValue(value);
        show();
    });
    show();
    return picker;
}

MivoSettingsPicker *MivoPreferenceControls::hostPicker(MivoStore &store, QString MivoPreferences::*field,
                                                       const QString &title, const QList<HostChoices::Choice> &choices,
                                                       const QString &fallback, QWidget *parent)
{
    QList<MivoSettingsPicker::Option> options;
    for (const HostChoices::Choice &choice : choices)
        options.append({choice.label, choice.value});
    auto *picker = new MivoSettingsPicker(title, options, parent);
    const MivoPreferenceBinding<QString> binding(store, field);
    // Captures the choices and the fallback by value because the function outlives this call and
    // its reference parameters.
    const auto show = [picker, binding, choices, fallback] {
        const QString stored = binding.value();
        const bool offered = std::any_of(choices.cbegin(), choices.cend(),
                                         [&](const HostChoices::Choice &choice) { return choice.value == stored; });
        // With choices "a" and "b", a stored "c" matches neither and the fallback is shown. This
        // path only sets the control; the write happens in the chosenByUser handler.
        picker->setValue(offered ? stored : fallback);
    };
    QObject::connect(&store, &MivoStore::preferencesChanged, picker, show);
    QObject::connect(picker, &MivoSettingsPicker::chosenByUser, picker, [binding, show](const QString &value) {
        binding.setValue(value);
        show();
    });
    show();
    return picker;
}
