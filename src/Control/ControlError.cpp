/*
 * Looks up the HTTP status of an error by its kind.
 */
#include "Control/ControlError.h"

#include <array>
#include <cstddef>

int ControlError::status() const
{
    // Indexed by Kind, so the order must match the enum's declaration.
    static constexpr std::array<int, 4> statuses{400, 409, 500, 404};
    return statuses[static_cast<std::size_t>(kind)];
}
