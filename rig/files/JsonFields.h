// The fields of a JSON object read with their type checked: RigError
// "ORIGIN: PLACE: KEY is array, not a number" and the like, or "no "KEY"".
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "RigError.h"

namespace kivrig {

// Pairs one JSON object with the place it stands in, so that a caller reads a key in one call and
// an error names both. The readers go through need, which makes a missing key an error; only
// optionalText accepts one.
struct Fields {
    // Held by reference: the JSON value must outlive this object.
    const nlohmann::json& o;
    std::string at;  // "file: Decoder"

    const nlohmann::json& need(const char* key) const
    {
        if (!o.contains(key))
            throw RigError(at + ": no \"" + key + "\"");
        return o.at(key);
    }
    double number(const char* key) const
    {
        const nlohmann::json& v = need(key);
        if (!v.is_number())
            throw RigError(at + ": " + key + " is " + v.type_name() + ", not a number");
        return v.get<double>();
    }
    bool flag(const char* key) const
    {
        const nlohmann::json& v = need(key);
        if (!v.is_boolean())
            throw RigError(at + ": " + key + " is " + v.type_name() + ", not true or false");
        return v.get<bool>();
    }
    std::string text(const char* key) const
    {
        const nlohmann::json& v = need(key);
        if (!v.is_string())
            throw RigError(at + ": " + key + " is " + v.type_name() + ", not a string");
        return v.get<std::string>();
    }
    // Only a missing key gives the empty string; a null or a number still throws.
    std::string optionalText(const char* key) const { return o.contains(key) ? text(key) : ""; }
    std::vector<double> numbers(const char* key) const
    {
        const nlohmann::json& v = need(key);
        std::vector<double> out;
        // Elements that are not numbers are skipped, so the count falls short and the test below
        // refuses the array: 1, "a", 3 yields two of three. An empty array passes.
        if (v.is_array())
            for (const nlohmann::json& e : v)
                if (e.is_number())
                    out.push_back(e.get<double>());
        if (!v.is_array() || out.size() != v.size())
            throw RigError(at + ": " + key + " is not an array of numbers");
        return out;
    }
};

}  // namespace kivrig
