/*
 * Connects settings controls to single fields of the store's preferences. The bind() overloads
 * differ only in the signal and setter they hand to tie(), which shows the stored value, listens
 * to the store and writes the user's changes through a MivoPreferenceBinding. The store must
 * outlive the controls, since the bindings keep only its address.
 */
#include "Ui/Settings/Common/MivoPreferenceBinding.h"

#include "Store/MivoStore.h"
#include "Ui/Settings/Common/MivoPreferenceSlider.h"
#include "Ui/Settings/Common/MivoSettingsToggle.h"

#include <QtWidgets/QSlider>

#include <functional>

template<class T> T MivoPreferenceBinding<T>::value() const { return m_store->preferences().*m_field; }

template<class T> void MivoPreferenceBinding<T>::setValue(const T &value) const
{
    // The whole record is copied, one field replaced and the record handed back, so the other
    // fields keep the values the store has at this moment. Saving comes last, or the old value
    // would be written.
    MivoPreferences preferences = m_store->preferences();
    preferences.*m_field = value;
    m_store->setPreferences(preferences);
    m_store->savePreferences();
}

template<class T> void MivoPreferenceBinding<T>::applyValue(const T &value) const
{
    MivoPreferences preferences = m_store->preferences();
    preferences.*m_field = value;
    m_store->setPreferences(preferences);
    m_store->applyPreferences();
}

// The members are defined in this file, so each field type needs its instantiation here along with
// the extern declaration in the header; a further type needs both lines, or its users fail to
// link.
template class MivoPreferenceBinding<bool>;
template class MivoPreferenceBinding<QString>;
template class MivoPreferenceBinding<double>;

namespace {

// Shows the stored value through show(control, value) now and on every publication, and writes the
// user's changes, reported by `changed`, through the binding; a change while `settling` says so
// is only applied, and the end of the run saves it.
template<class Control, class T, class Signal, class Show>
void tie(Control *control, MivoStore &store, T MivoPreferences::*field, Signal changed, Show show,
         std::function<bool()> settling = {})
{
    const MivoPreferenceBinding<T> binding(store, field);
    show(control, binding.value());
    // The control is the context object, so the connection ends with it and the lambda never
    // reaches a destroyed control.
    QObject::connect(&store, &MivoStore::preferencesChanged, control,
                     [control, binding, show] { show(control, binding.value()); });
    // Showing a value must not raise `changed`, or the show() at the end would start another
    // write. Toggle and picker meet this by reporting only clicks and activations. They pass no
    // `settling`, so the empty function is skipped and each of their changes is saved.
    QObject::connect(control, changed, control, [control, binding, show, settling](const T &value) {
        if (settling && settling())
            binding.applyValue(value);
        else
            binding.setValue(value);
        // The store publishes only what changed; a value it kept as it was is shown again here.
        show(control, binding.value());
    });
}

} // namespace

void MivoPreferenceBindings::bind(MivoSettingsToggle *toggle, MivoStore &store, bool MivoPreferences::*field)
{
    tie(toggle, store, field, &MivoSettingsToggle::toggledByUser,
        [](MivoSettingsToggle *control, bool value) { control->setChecked(value); });
}

void MivoPreferenceBindings::bind(MivoSettingsPicker *picker, MivoStore &store, QString MivoPreferences::*field)
{
    tie(picker, store, field, &MivoSettingsPicker::chosenByUser,
        [](MivoSettingsPicker *control, const QString &value) { control->setValue(value); });
}

void MivoPreferenceBindings::bind(MivoPreferenceSlider *slider, MivoStore &store, double MivoPreferences::*field)
{
    // Each step of a drag only shows; letting go writes the last one.
    QSlider *track = slider->slider();
    // isSliderDown() holds only while the handle is held. Dragging through three values calls
    // applyValue() three times and the release saves once; a keyboard step finds the handle up and
    // goes straight to setValue().
    tie(
        slider, store, field, &MivoPreferenceSlider::valueChangedByUser,
        [](MivoPreferenceSlider *control, double value) { control->setValue(value); },
        [track] { return track->isSliderDown(); });
    QObject::connect(track, &QSlider::sliderReleased, slider, [&store] { store.savePendingPreferences(); });
}

MivoSettingsToggle *MivoPreferenceBindings::toggle(MivoStore &store, bool MivoPreferences::*field, const QString &title,
                                                   QWidget *parent)
{
    auto *control = new MivoSettingsToggle(title, parent);
    bind(control, store, field);
    return control;
}

MivoSettingsPicker *MivoPreferenceBindings::picker(MivoStore &store, QString MivoPreferences::*field,
                                                   const QString &title,
                                                   const QList<MivoSettingsPicker::Option> &options, QWidget *parent)
{
    // The options go in before bind(), which shows the stored value at once and can select only an
    // item that already exists.
    auto *control = new MivoSettingsPicker(title, options, parent);
    bind(control, store, field);
    return control;
}

MivoPreferenceSlider *MivoPreferenceBindings::slider(MivoStore &store, double MivoPreferences::*field,
                                                     const QString &title, double lower, double upper, double step,
                                                     const QString &format, QWidget *parent)
{
    auto *control = new MivoPreferenceSlider(title, lower, upper, step, format, parent);
    bind(control, store, field);
    return control;
}
