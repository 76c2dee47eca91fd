/*
 * Writes parameter values as text by following the fields of ParameterInfo, so no function here
 * asks which parameter it has. The host and editor texts go into the caller's buffer and leave one
 * of zero bytes untouched, while the summary, range and id texts are returned as strings. The two
 * hostText functions differ in their source: one asks the engine for the value in use, the other
 * maps a normalised value. Both then end in copyWithin or physicalText.
 */
#include "ParameterText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace product {

namespace {

void copyWithin(char* text, const char* source, std::size_t bytes)
{
    // At 0, bytes - 1 would wrap round to a huge length.
    if (bytes == 0)
        return;
    const std::size_t n = std::min(std::strlen(source), bytes - 1);
    std::memcpy(text, source, n);
    text[n] = '\0';
}

// The shortest decimal of the value in fixed notation, cut to length
// characters; a whole number gets its point and zeros first ("2.0", "50.").
void cutNumber(float value, char* text, std::size_t length)
{
    char digits[64];
    // The room held back at the end lets a whole number still take its point.
    auto [end, ec] =
        std::to_chars(digits, digits + sizeof digits - 2, value, std::chars_format::fixed);
    if (ec != std::errc())
        end = digits;
    // Both "nan" and "inf" contain an n, so neither gets a point or zeros.
    if (std::find(digits, end, '.') == end && std::find(digits, end, 'n') == end) {
        *end++ = '.';
        // For 50 and length 3 this makes "50.0", which the cut below turns into "50.".
        while (end < digits + sizeof digits - 1 && static_cast<std::size_t>(end - digits) <= length)
            *end++ = '0';
    }
    const std::size_t n = std::min(static_cast<std::size_t>(end - digits), length);
    std::memcpy(text, digits, n);
    text[n] = '\0';
}

// A physical value by the host's rule: the "off" text at the largest value,
// otherwise the number cut.
void physicalText(const ParameterInfo& p, float value, char* text, std::size_t bytes)
{
    if (p.offText && value == p.max) {
        copyWithin(text, p.offText, bytes);
        return;
    }
    // Needs bytes of at least 1, which both callers have checked.
    const std::size_t longest = bytes - 1;
    std::size_t length = std::min<std::size_t>(3, longest);
    // One more character for each integer digit past the third: 1200 gives length 4 and prints
    // "1200", where 3 would print "120".
    for (float v = std::fabs(value); v >= 1000.0f && length < longest; v /= 10.0f)
        ++length;
    cutNumber(value, text, length);
}

}  // namespace

void hostText(const ParameterInfo& p, const Engine& engine, char* text, std::size_t bytes)
{
    if (bytes == 0)
        return;
    if (p.isChoice())
        copyWithin(text, (engine.*p.display)(), bytes);
    else
        physicalText(p, (engine.*p.physical)(), text, bytes);
}

void hostText(const ParameterInfo& p, float normalised, char* text, std::size_t bytes)
{
    if (bytes == 0)
        return;
    if (p.isChoice())
        copyWithin(text, p.choiceName(p.choiceOf(normalised)), bytes);
    else
        physicalText(p, p.toPhysical(normalised), text, bytes);
}

void editorText(const ParameterInfo& p, float normalised, char* text, std::size_t bytes)
{
    if (bytes == 0)
        return;
    // The off text needs exactly 1; a value just below it still prints as a number.
    if (p.isChoice())
        copyWithin(text, p.choiceName(p.choiceOf(normalised)), bytes);
    else if (p.editorOffText && normalised == 1.0f)
        copyWithin(text, p.editorOffText, bytes);
    else  // + 0: no "-0.00"
        std::snprintf(text, bytes, p.editorFormat,
                      static_cast<double>(p.toPhysical(normalised) + 0.0f));
}

const char* unitSuffix(Unit unit)
{
    switch (unit) {
    case Unit::Hertz: return " Hz";
    case Unit::Metres: return " m";
    case Unit::Ratio:
    case Unit::Choice: return "";
    }
    return "";
}

std::string shortNumber(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string summaryText(const ParameterInfo& p, const Engine& engine)
{
    const std::string name = std::string(p.summaryName) + " ";
    if (p.isChoice())
        return name + "\"" + (engine.*p.display)() + "\"";
    const float value = (engine.*p.physical)();
    // offText only tells that the largest value means off; the word written is kOffWord.
    if (p.offText && value == p.max)
        return name + kOffWord;
    return name + shortNumber(static_cast<double>(value)) + unitSuffix(p.unit);
}

std::string rangeText(const ParameterInfo& p)
{
    return shortNumber(static_cast<double>(p.min)) + ".." +
           shortNumber(static_cast<double>(p.max)) + unitSuffix(p.unit);
}

std::string choiceIdList(const ParameterInfo& p)
{
    std::string list;
    // A continuous parameter has steps 0, so its list is empty and choiceIds is not read.
    for (int position = 0; position < p.steps; ++position)
        list += (position ? ", " : "") + std::string(p.choiceIds[position]);
    return list;
}

}  // namespace product
