/*
 * Port values become normalised ones here, and text; heldValueOf starts from normalisedOf, so both
 * refuse the same values, the former by returning 0.
 */
#include "Lv2Ports.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace lv2shell {

bool normalisedOf(const product::ParameterInfo& p, float portValue, float& normalised)
{
    if (std::isnan(portValue))
        return false;
    if (p.isChoice()) {
        const float last = static_cast<float>(p.steps - 1);
        // Clamping before the cast keeps even an infinity within the table: with three steps, 2.7
        // gives position 2 and 1.4 gives 1.
        const float position = std::round(std::clamp(portValue, 0.0f, last));
        normalised = p.choiceValue(static_cast<int>(position));
    } else {
        normalised = p.toNormalised(portValue);
    }
    return product::acceptHostValue(normalised);
}

float heldValueOf(const product::ParameterInfo& p, float portValue)
{
    float n = 0.0f;
    if (!normalisedOf(p, portValue, n))
        return 0.0f;
    // Going through the position or physical value and back repeats any rounding the table does,
    // so the result may differ from n.
    return p.isChoice() ? p.choiceValue(p.choiceOf(n)) : p.toNormalised(p.toPhysical(n));
}

void decimalText(float value, char* text, int size)
{
    if (size <= 0)
        return;
    char digits[64];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits - 3, value);
    if (ec != std::errc())
        end = digits;
    // Turtle reads a bare 760 as an integer, hence "760.0"; 1e+20 already has an exponent and
    // stays.
    if (!std::memchr(digits, '.', static_cast<std::size_t>(end - digits)) &&
        !std::memchr(digits, 'e', static_cast<std::size_t>(end - digits))) {
        *end++ = '.';
        *end++ = '0';
    }
    const auto n = std::min<std::size_t>(static_cast<std::size_t>(end - digits),
                                         static_cast<std::size_t>(size - 1));
    std::memcpy(text, digits, n);
    text[n] = '\0';
}

}  // namespace lv2shell
