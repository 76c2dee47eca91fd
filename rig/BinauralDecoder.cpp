/*
 * Converts binaural methods to their short names and back through one table, so both directions
 * agree.
 */
#include "BinauralDecoder.h"

namespace kivrig {

namespace {

struct MethodName {
    BinauralMethod method;
    const char* name;
};
constexpr MethodName kMethods[] = {{BinauralMethod::LeastSquares, "ls"},
                                   {BinauralMethod::VirtualSpeakers, "vls"},
                                   {BinauralMethod::MagLS, "magls"}};

}  // namespace

const char* binauralMethodName(BinauralMethod m)
{
    for (const MethodName& n : kMethods)
        if (n.method == m)
            return n.name;
    // Reached only by a value with no row in the table; parsing does not accept this text.
    return "?";
}

std::optional<BinauralMethod> parseBinauralMethod(const std::string& text)
{
    for (const MethodName& n : kMethods)
        if (text == n.name)
            return n.method;
    return std::nullopt;
}

// Written out by hand, so a new row in the table needs its name here too.
std::string binauralMethodNames() { return "ls, vls or magls"; }

}  // namespace kivrig
