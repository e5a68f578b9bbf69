// Feeds arbitrary bytes to the property list reader the media adapter's snapshots go through
// (binary and XML forms). What it reads must write as a binary list that reads back.

#include "Platform/PropertyList.h"

#include "FuzzSupport.h"
#include "FuzzTarget.h"

using FuzzTargets::check;

TESSARYN_FUZZ_TARGET("property-list")
{
    const std::optional<QVariant> value = PropertyList::read(FuzzSupport::bytesOf(data, size));
    if (!value)
        return 0;
    if (const std::optional<QByteArray> written = PropertyList::writeBinary(*value))
        check(PropertyList::read(*written).has_value());
    return 0;
}
