#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Reading stored JSON strictly: every member must be there with exactly its JSON type (a number
// is no Boolean, 1.0 is no integer), integers within their ranges, enumerations naming a case.
// Anything else throws a nlohmann::json exception, so the whole value fails to read and the
// caller falls back as it would for a missing value. Works for json and ordered_json alike.
namespace varomel::StrictJson {

template <typename Json>
const Json& member(const Json& json, const char* key) {
    if (!json.is_object()) throw Json::type_error::create(302, std::string("\"") + key + "\": not in an object", &json);
    return json.at(key);  // out_of_range when missing
}

template <typename Json>
std::string string(const Json& json, const char* key) {
    const Json& value = member(json, key);
    if (!value.is_string()) throw Json::type_error::create(302, std::string("\"") + key + "\" must be a string", &value);
    return value.template get<std::string>();
}

template <typename Json>
bool boolean(const Json& json, const char* key) {
    const Json& value = member(json, key);
    if (!value.is_boolean()) throw Json::type_error::create(302, std::string("\"") + key + "\" must be a Boolean", &value);
    return value.template get<bool>();
}

// An integer in [min, max]; an unsigned value is bounded before it is converted, since it may not
// even fit the signed range.
template <typename Json>
std::int64_t integer(const Json& json, const char* key, std::int64_t min, std::int64_t max) {
    const Json& value = member(json, key);
    if (!value.is_number_integer())
        throw Json::type_error::create(302, std::string("\"") + key + "\" must be an integer", &value);
    const bool inRange = value.is_number_unsigned()
                             ? max >= 0 && value.template get<std::uint64_t>() <= static_cast<std::uint64_t>(max)
                             : value.template get<std::int64_t>() >= min && value.template get<std::int64_t>() <= max;
    if (!inRange) throw Json::out_of_range::create(406, std::string("\"") + key + "\" is out of range", &value);
    return value.template get<std::int64_t>();
}

// A case of an enumeration stored by its raw value; `fromRaw` gives the case or none.
template <typename Json, typename FromRaw>
auto enumeration(const Json& json, const char* key, FromRaw fromRaw) {
    const std::string raw = string(json, key);
    auto value = fromRaw(std::string_view(raw));
    if (!value) throw Json::other_error::create(501, std::string("\"") + key + "\" names no case: " + raw, &json);
    return *value;
}

}  // namespace varomel::StrictJson
