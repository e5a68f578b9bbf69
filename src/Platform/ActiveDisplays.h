#pragma once

#include "Platform/Displays.h"

// The numbers of the displays that are online, active and awake, each once and at most 32, in
// the system's order: the displays a brightness interface lists.
QList<quint32> activeDisplayNumbers(const QList<DisplayDescription> &screens);
