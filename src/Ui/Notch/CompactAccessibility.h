#pragma once

#include "Models/CompactActivity.h"
#include "Ui/Notch/CompactButton.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QString>

class Store;

// What the collapsed panel says to assistive technology: its spoken label, the timer's spoken
// value and the named actions (dismiss or restore an activity) its button offers. Kept apart
// from the rows' drawing so the spoken texts read the store the same way wherever they are asked.
class CompactAccessibility final
{
public:
    CompactAccessibility() = delete;

    // The collapsed panel's spoken label.
    static QString label(const Store &store);
    // The spoken timer value.
    static QString timerText(const Store &store);
    // An activity's spoken name ("Now Playing", "Calendar", "Timer", "Clock").
    static QString activityName(CompactActivity activity);
    // The actions the store offers now; each one does nothing once the store is gone.
    static QList<CompactButton::Action> actions(const QPointer<Store> &store);
};
