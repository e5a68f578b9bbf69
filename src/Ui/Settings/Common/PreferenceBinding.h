#pragma once

#include "Models/Preferences.h"
#include "Ui/Settings/Common/SettingsPicker.h"

#include <QtCore/QList>
#include <QtCore/QString>

class PreferenceSlider;
class SettingsToggle;
class Store;
class QWidget;

// One field of the store's preferences as a getter and setter pair. Reading takes the store's
// value at that moment, so a control always shows what is stored, also after a reset, a change
// made elsewhere or the store's normalisation. Writing changes that field of the store's record
// in one step and saves; there is no comparison with the old value, no delay and no coalescing,
// so every write saves. The save's result is not looked at: a failure shows as the store's error.
// Main thread only.
template<class T> class PreferenceBinding final
{
public:
    using Field = T Preferences::*;

    PreferenceBinding(Store &store, Field field) : m_store(&store), m_field(field) { }

    T value() const;
    void setValue(const T &value) const;
    // Changes the field and puts it into effect without writing the file: for the steps of a
    // run of changes whose end saves (Store::savePendingPreferences()).
    void applyValue(const T &value) const;

    Store &store() const { return *m_store; }
    Field field() const { return m_field; }

private:
    Store *m_store;
    Field m_field;
};

extern template class PreferenceBinding<bool>;
extern template class PreferenceBinding<QString>;
extern template class PreferenceBinding<double>;

// Ties a control to one field: the control shows the stored value now and whenever the store
// publishes its preferences, and each change the user makes is written through the binding, after
// which the control shows the stored value again (a value the store normalised or refused springs
// back). A slider's drag shows each step at once and saves once, when the slider is let go (or
// the program stops first), instead of writing the file at every step. The tie lasts as long as
// the control.
class PreferenceBindings final
{
public:
    PreferenceBindings() = delete;

    static void bind(SettingsToggle *toggle, Store &store, bool Preferences::*field);
    static void bind(SettingsPicker *picker, Store &store, QString Preferences::*field);
    static void bind(PreferenceSlider *slider, Store &store, double Preferences::*field);

    // The controls made and bound in one step.
    static SettingsToggle *toggle(Store &store, bool Preferences::*field, const QString &title,
                                  QWidget *parent = nullptr);
    static SettingsPicker *picker(Store &store, QString Preferences::*field, const QString &title,
                                  const QList<SettingsPicker::Option> &options, QWidget *parent = nullptr);
    static PreferenceSlider *slider(Store &store, double Preferences::*field, const QString &title, double lower,
                                    double upper, double step, const QString &format, QWidget *parent = nullptr);
};
