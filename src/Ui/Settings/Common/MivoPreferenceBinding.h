#pragma once

#include "Models/MivoPreferences.h"
#include "Ui/Settings/Common/MivoSettingsPicker.h"

#include <QtCore/QList>
#include <QtCore/QString>

class MivoPreferenceSlider;
class MivoSettingsToggle;
class MivoStore;
class QWidget;

// One field of the store's preferences as a getter and setter pair. Reading takes the store's
// value at that moment, so a control always shows what is stored, also after a reset, a change
// made elsewhere or the store's normalisation. Writing changes that field of the store's record
// in one step and saves; there is no comparison with the old value, no delay and no coalescing,
// so every write saves. The save's result is not looked at: a failure shows as the store's error.
// Main thread only.
template<class T> class MivoPreferenceBinding final
{
public:
    using Field = T MivoPreferences::*;

    MivoPreferenceBinding(MivoStore &store, Field field) : m_store(&store), m_field(field) { }

    T value() const;
    void setValue(const T &value) const;
    // Changes the field and puts it into effect without writing the file: for the steps of a
    // run of changes whose end saves (MivoStore::savePendingPreferences()).
    void applyValue(const T &value) const;

    MivoStore &store() const { return *m_store; }
    Field field() const { return m_field; }

private:
    MivoStore *m_store;
    Field m_field;
};

extern template class MivoPreferenceBinding<bool>;
extern template class MivoPreferenceBinding<QString>;
extern template class MivoPreferenceBinding<double>;

// Ties a control to one field: the control shows the stored value now and whenever the store
// publishes its preferences, and each change the user makes is written through the binding, after
// which the control shows the stored value again (a value the store normalised or refused springs
// back). A slider's drag shows each step at once and saves once, when the slider is let go (or
// the program stops first), instead of writing the file at every step. The tie lasts as long as
// the control.
class MivoPreferenceBindings final
{
public:
    MivoPreferenceBindings() = delete;

    static void bind(MivoSettingsToggle *toggle, MivoStore &store, bool MivoPreferences::*field);
    static void bind(MivoSettingsPicker *picker, MivoStore &store, QString MivoPreferences::*field);
    static void bind(MivoPreferenceSlider *slider, MivoStore &store, double MivoPreferences::*field);

    // The controls made and bound in one step.
    static MivoSettingsToggle *toggle(MivoStore &store, bool MivoPreferences::*field, const QString &title,
                                      QWidget *parent = nullptr);
    static MivoSettingsPicker *picker(MivoStore &store, QString MivoPreferences::*field, const QString &title,
                                      const QList<MivoSettingsPicker::Option> &options, QWidget *parent = nullptr);
    static MivoPreferenceSlider *slider(MivoStore &store, double MivoPreferences::*field, const QString &title,
                                        double lower, double upper, double step, const QString &format,
                                        QWidget *parent = nullptr);
};
