/*
 * Filters the screens in one pass: id 0 is dropped, and a repeated id keeps the place where it
 * first qualified.
 */
#include "Platform/ActiveDisplays.h"

QList<quint32> activeDisplayNumbers(const QList<DisplayDescription> &screens)
{
    QList<quint32> numbers;
    for (const DisplayDescription &screen : screens) {
        if (screen.id == 0 || !screen.isOnline || !screen.isActive || screen.isAsleep || numbers.contains(screen.id))
            continue;
        if (numbers.size() == 32)
            break;
        numbers.append(screen.id);
    }
    return numbers;
}
