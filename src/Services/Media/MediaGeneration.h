#pragma once

#include <QtCore/QUuid>

// The media controller's reading generation. Every asynchronous step captures the id it started
// in and is dropped once reading stopped or a new generation began (a restart, another player).
struct MediaGeneration
{
    bool running = false;
    QUuid id = QUuid::createUuid();

    bool isCurrent(const QUuid &epoch) const { return running && id == epoch; }
};
