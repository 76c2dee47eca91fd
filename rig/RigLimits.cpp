/*
 * Measures numbers against their limits and turns a refusal into a RigError that quotes the number
 * as it was written, next to the permitted span.
 */
#include "RigLimits.h"

#include <cmath>

#include "RigError.h"

namespace kivrig {

std::string rangeText(const Range& r)
{
    return messageNumber(r.lo) + ".." + messageNumber(r.hi) + r.unit;
}

void checkRange(const Range& r, double v, const std::string& written, const std::string& where)
{
    if (std::isfinite(v) && v >= r.lo && v <= r.hi)
        return;
    throw RigError(where + ": " + r.what + " " + written + r.unit + " is outside " + rangeText(r));
}

int checkedCount(const char* what, double v, int lo, int hi, const std::string& written,
                 const std::string& where)
{
    // Finiteness and bounds are settled before the cast, since converting a double that int cannot
    // hold is undefined; 3.5 fails because its floor is 3.
    if (!std::isfinite(v) || v != std::floor(v) || v < lo || v > hi)
        throw RigError(where + ": " + what + " " + written + " is not a whole number from " +
                       std::to_string(lo) + " to " + std::to_string(hi));
    return static_cast<int>(v);
}

}  // namespace kivrig
