#include "Ui/Settings/Form/MivoPreferenceControls.h"

#include "Store/MivoStore.h"
#include "Ui/Settings/Common/MivoPreferenceBinding.h"

MivoSettingsSegmentedPicker *
MivoPreferenceControls::segmented(MivoStore &store, QString MivoPreferences::*field, const QString &title,
                                  const QList<MivoSettingsSegmentedPicker::Option> &options, QWidget *parent)
{
    auto *picker = new MivoSettingsSegmentedPicker(title, options, parent);
    const MivoPreferenceBinding<QString> binding(store, field);
    const auto show = [picker, binding] { picker->setValue(binding.value()); };
    QObject::connect(&store, &MivoStore::preferencesChanged, picker, show);
    QObject::connect(picker, &MivoSettingsSegmentedPicker::chosenByUser, picker, [binding, show](const QString &value) {
        binding.setValue(value);
        show();
    });
    show();
    return picker;
}
