#pragma once

#include <limits>

// The non-finite numbers the decoding tests feed every reader.
inline constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double Inf = std::numeric_limits<double>::infinity();
