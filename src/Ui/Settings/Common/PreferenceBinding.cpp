/*
 * Connects settings controls to single fields of the store's Preferences. The bind() overloads
 * choose the control's signal and setter, and tie() does the shared work: a user's change goes
 * through a PreferenceBinding into the store, and the store's preferencesChanged brings the value
 * back to the control. Sliders take a second path, where the steps of a drag are applied at once
 * and the release of the handle asks for the save.
 */
#include "Ui/Settings/Common/PreferenceBinding.h"

#include "Store/Store.h"
#include "Ui/Settings/Common/PreferenceSlider.h"
#include "Ui/Settings/Common/SettingsToggle.h"

#include <QtWidgets/QSlider>

#include <functional>

template<class T> T PreferenceBinding<T>::value() const { return m_store->preferences().*m_field; }

template<class T> void PreferenceBinding<T>::setValue(const T &value) const
{
    // The record is copied afresh for each write, so the other fields keep what the store holds
    // now; a copy kept from earlier would put their old values back.
    Preferences preferences = m_store->preferences();
    preferences.*m_field = value;
    m_store->setPreferences(preferences);
    m_store->savePreferences();
}

template<class T> void PreferenceBinding<T>::applyValue(const T &value) const
{
    Preferences preferences = m_store->preferences();
    preferences.*m_field = value;
    m_store->setPreferences(preferences);
    // Nothing is saved here, so whoever calls this has to follow with a save, as the slider's
    // bind() does on release.
    m_store->applyPreferences();
}

// The member bodies live in this file, so a field of another type needs its own line here and the
// matching extern line in the header, or the program does not link.
template class PreferenceBinding<bool>;
template class PreferenceBinding<QString>;
template class PreferenceBinding<double>;

namespace {

// Shows the stored value through show(control, value) now and on every publication, and writes the
// user's changes, reported by `changed`, through the binding; a change while `settling` says so
// is only applied, and the end of the run saves it.
template<class Control, class T, class Signal, class Show>
void tie(Control *control, Store &store, T Preferences::*field, Signal changed, Show show,
         std::function<bool()> settling = {})
{
    const PreferenceBinding<T> binding(store, field);
    show(control, binding.value());
    // The control is the context object, so the connection ends with it and the lambda never runs
    // on a deleted control. show must use a setter that does not emit `changed`, or each
    // publication would be written back as a user's change.
    QObject::connect(&store, &Store::preferencesChanged, control,
                     [control, binding, show] { show(control, binding.value()); });
    QObject::connect(control, changed, control, [control, binding, show, settling](const T &value) {
        // An empty std::function tests false, so toggles and pickers, which pass no settling, save
        // on every change.
        if (settling && settling())
            binding.applyValue(value);
        else
            binding.setValue(value);
        // The store publishes only what changed; a value it kept as it was is shown again here.
        show(control, binding.value());
    });
}

} // namespace

void PreferenceBindings::bind(SettingsToggle *toggle, Store &store, bool Preferences::*field)
{
    tie(toggle, store, field, &SettingsToggle::toggledByUser,
        [](SettingsToggle *control, bool value) { control->setChecked(value); });
}

void PreferenceBindings::bind(SettingsPicker *picker, Store &store, QString Preferences::*field)
{
    tie(picker, store, field, &SettingsPicker::chosenByUser,
        [](SettingsPicker *control, const QString &value) { control->setValue(value); });
}

void PreferenceBindings::bind(PreferenceSlider *slider, Store &store, double Preferences::*field)
{
    // Each step of a drag only shows; letting go writes the last one.
    QSlider *track = slider->slider();
    // A step made with the keyboard leaves the handle up, so it takes the saving path at once.
    tie(
        slider, store, field, &PreferenceSlider::valueChangedByUser,
        [](PreferenceSlider *control, double value) { control->setValue(value); },
        [track] { return track->isSliderDown(); });
    // The store is captured by reference and is not the sender here, so it must outlive the
    // slider.
    QObject::connect(track, &QSlider::sliderReleased, slider, [&store] { store.savePendingPreferences(); });
}

SettingsToggle *PreferenceBindings::toggle(Store &store, bool Preferences::*field, const QString &title,
                                           QWidget *parent)
{
    auto *control = new SettingsToggle(title, parent);
    bind(control, store, field);
    return control;
}

SettingsPicker *PreferenceBindings::picker(Store &store, QString Preferences::*field, const QString &title,
                                           const QList<SettingsPicker::Option> &options, QWidget *parent)
{
    // The options go in before bind(), which at once selects the stored value among them; bound
    // first, the menu would have no entry to select.
    auto *control = new SettingsPicker(title, options, parent);
    bind(control, store, field);
    return control;
}

PreferenceSlider *PreferenceBindings::slider(Store &store, double Preferences::*field, const QString &title,
                                             double lower, double upper, double step, const QString &format,
                                             QWidget *parent)
{
    auto *control = new PreferenceSlider(title, lower, upper, step, format, parent);
    bind(control, store, field);
    return control;
}
