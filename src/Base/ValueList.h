#pragma once

#include <QtCore/QList>

#include <algorithm>
#include <utility>

// A list of plain values (numbers, identifiers, enumerations) held by a record that compares
// field by field. Qt 6.4 compares such lists with memcmp, and hands it a null pointer when one
// of two empty lists has storage and the other has none, which is undefined behaviour; this
// list compares element by element instead. Everything else is QList's own.
template<class T> class ValueList final : public QList<T>
{
public:
    using QList<T>::QList;
    ValueList() = default;
    ValueList(const QList<T> &other) : QList<T>(other) { }
    ValueList(QList<T> &&other) noexcept : QList<T>(std::move(other)) { }

    // The second form also serves a plain QList on either side.
    friend bool operator==(const ValueList &a, const ValueList &b) { return equal(a, b); }
    friend bool operator==(const ValueList &a, const QList<T> &b) { return equal(a, b); }

private:
    static bool equal(const QList<T> &a, const QList<T> &b)
    {
        return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend());
    }
};
