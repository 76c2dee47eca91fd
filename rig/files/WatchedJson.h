// JSON parsed as nlohmann::json::parse parses it, as fast, with its errors,
// and with an eye on an interruption (Interruption.h) every thousand
// elements or so, so that Ctrl-C stops the parse of a large file at once.
#pragma once

#include <nlohmann/json.hpp>

#include <string_view>

namespace kivrig {

nlohmann::json parseWatchedJson(std::string_view text);

}  // namespace kivrig
