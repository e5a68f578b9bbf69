// Feeds arbitrary bytes as "travel-settings.json": to the decoder, whose result must encode and
// decode to itself, and as the file a new time-to-leave controller reads at start-up.

#include "FuzzSupport.h"
#include "FuzzTarget.h"
#include "Services/Travel/TravelController.h"

#include <cmath>

using FuzzTargets::check;

TESSARYN_FUZZ_TARGET("travel-settings")
{
    const QByteArray bytes = FuzzSupport::bytesOf(data, size);
    if (const std::optional<TravelController::TravelSettings> settings = TravelController::decodeSettings(bytes)) {
        check(std::isfinite(settings->bufferMinutes));
        check(settings->notifiedDeadlines.size() <= TravelController::MaximumNotifiedDeadlines);
        const std::optional<TravelController::TravelSettings> again = TravelController::decodeSettings(
            TravelController::encodeSettings(*settings));
        check(again && *again == *settings);
    }

    const QString directory = FuzzSupport::scratchDirectory();
    FuzzSupport::writeFile(directory + QStringLiteral("/travel-settings.json"), bytes);
    FuzzSupport::FixedClock clock;
    FuzzSupport::IdleScheduler scheduler;
    TravelController travel(clock, scheduler, nullptr, nullptr, BundleInfo{}, directory);
    return 0;
}
