// The one error the rig module reports: a layout, decoder file or design
// request that cannot be used, with a message that names the file, the line
// or the speaker and the reason.
#pragma once

#include <stdexcept>
#include <string>

namespace kivrig {

class RigError : public std::runtime_error {
public:
    explicit RigError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace kivrig
