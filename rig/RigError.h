// The one error the rig module reports: a layout, decoder file or design
// request that cannot be used, with a message that names the file, the line
// or the speaker and the reason.
#pragma once

#include <charconv>
#include <stdexcept>
#include <string>

namespace kivrig {

class RigError : public std::runtime_error {
public:
    explicit RigError(const std::string& what) : std::runtime_error(what) {}
};

// A number as a message shows it: "95", "2.5", "1e+30", "90.0000001", not
// "95.000000": the shortest text that reads back as the same number.
inline std::string messageNumber(double v)
{
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, v).ptr;
    return std::string(text, end);
}

}  // namespace kivrig
