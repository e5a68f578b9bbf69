// Feeds arbitrary bytes to the readers of the map services' answers (Nominatim's places and
// OSRM's routes), as the desktop host's map service does with each body.

#include "FuzzSupport.h"
#include "FuzzTarget.h"
#include "Platform/Linux/OsmReplies.h"

#include <cmath>

using FuzzTargets::check;

TESSARYN_FUZZ_TARGET("map-replies")
{
    const QByteArray body = FuzzSupport::bytesOf(data, size);
    const auto places = OsmReplies::places(body);
    if (const auto *items = std::get_if<QList<MapItem>>(&places)) {
        check(items->size() <= OsmReplies::MaximumPlaces);
        for (const MapItem &item : *items) {
            check(std::isfinite(item.coordinate.latitude) && std::isfinite(item.coordinate.longitude));
            // Names reach the screen on one line.
            for (const auto &text : {item.placemarkTitle, item.name})
                check(!text || (!text->isEmpty() && !text->contains(u'\n') && !text->contains(u'\r')));
        }
    } else {
        check(!std::get<QString>(places).isEmpty());
    }
    const auto times = OsmReplies::travelTimes(body);
    if (const auto *error = std::get_if<QString>(&times))
        check(!error->isEmpty());
    return 0;
}
