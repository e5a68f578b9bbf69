#pragma once

#include "Platform/NowPlayingFramework.h"
#include "Platform/NowPlayingRecord.h"

#include <QtCore/QDateTime>

#include <chrono>
#include <optional>

struct RemoteResult;

// A private-framework read or an adapter frame as a now-playing record: the one place their info
// dictionaries are read, each value checked (texts cleaned and bounded, numbers finite) on the
// way in. What the chain does with the record is the same for every source.
namespace MediaRemoteRecord {

struct Context
{
    // The framework whose constants resolve the info keys; none while private interfaces are
    // off (literal key names then). Its entries, as the binding found them, decide which
    // commands can be carried out.
    const NowPlayingFramework *framework = nullptr;
    NowPlayingFramework::Entries entries;
    // The packaged adapter is the JavaScript one (the only one that changes speeds).
    bool adapterIsJavaScript = false;
    // Wall time, for the age of the elapsed-time sample, and the uptime the position is
    // sampled at.
    QDateTime now;
    std::chrono::nanoseconds uptime{0};
};

// None when the reading names no item: no title, artist or album and no duration.
std::optional<NowPlayingRecord> fromReading(const RemoteResult &result, const Context &context);

} // namespace MediaRemoteRecord
