#pragma once

#include <QtCore/QObject>

#include <utility>

// Published properties of observable controllers. Each owner has an `objectWillChange()` signal,
// sent before any of its published values changes, and one `<name>Changed` signal per value.

// Assigns the value and announces it, only when it differs from the current one.
template<class Owner, class T, class U, class... Args>
bool publishIfChanged(Owner *owner, T &field, U &&value, void (Owner::*changed)(Args...))
{
    if (field == value)
        return false;
    Q_EMIT owner->objectWillChange();
    field = std::forward<U>(value);
    Q_EMIT(owner->*changed)(field);
    return true;
}

// Assigns the value and announces it on every assignment, equal or not.
template<class Owner, class T, class U, class... Args>
void publishAlways(Owner *owner, T &field, U &&value, void (Owner::*changed)(Args...))
{
    Q_EMIT owner->objectWillChange();
    field = std::forward<U>(value);
    Q_EMIT(owner->*changed)(field);
}
