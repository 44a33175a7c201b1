#pragma once

#include "core/settings/Preferences.h"
#include "core/settings/Settings.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The saved presets: lists of named setups kept as JSON arrays under one key each. A preset type
// T has the fields `id` and `name` and is coded by to_json/from_json, strictly: from_json throws
// nlohmann::json::exception for a missing member or one of the wrong type.
//
// Each stored element is decoded on its own: one element that no longer decodes (written by a
// newer version, or damaged) is left out of the list rather than emptying it, and it is kept, as
// it was, when the list is saved again, so nothing the user saved is lost.
namespace varomel::Presets {

// The stored array's elements; empty when the key is absent or holds no JSON array.
std::vector<nlohmann::json> storedElements(const Settings& settings, const std::string& key);
// Stores the elements as one JSON array under `key` and posts the change notification.
void storeElements(Settings& settings, const std::string& key, const std::vector<nlohmann::json>& elements);

template <typename T>
std::optional<T> decoded(const nlohmann::json& element) {
    try {
        return element.get<T>();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

template <typename T>
std::vector<T> load(const Settings& settings, const std::string& key) {
    std::vector<T> list;
    for (const auto& element : storedElements(settings, key))
        if (auto preset = decoded<T>(element)) list.push_back(std::move(*preset));
    return list;
}

// Stores the list in its order, followed by the stored elements that do not decode.
template <typename T>
void save(Settings& settings, const std::vector<T>& list, const std::string& key) {
    std::vector<nlohmann::json> elements;
    elements.reserve(list.size());
    for (const auto& preset : list) elements.push_back(preset);
    for (auto& element : storedElements(settings, key))
        if (!decoded<T>(element)) elements.push_back(std::move(element));
    storeElements(settings, key, elements);
}

// What a typed name comes to: trimmed; none when nothing is left, or when it names an existing
// preset (exactly, letter case counting) and `confirmReplace` declines.
std::optional<std::string> settleName(const std::optional<std::string>& typed, const std::vector<std::string>& existing,
                                      const std::function<bool(const std::string& name)>& confirmReplace);

// The list after saving `preset` under its name: every preset of that name goes, and the new one
// takes the place of the first of them, or the end when there was none.
template <typename T>
std::vector<T> placing(const std::vector<T>& list, T preset) {
    auto first = std::find_if(list.begin(), list.end(), [&](const T& p) { return p.name == preset.name; });
    std::vector<T> kept;
    for (const auto& p : list)
        if (p.name != preset.name) kept.push_back(p);
    auto position = std::min(static_cast<std::size_t>(first - list.begin()), kept.size());
    kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(position), std::move(preset));
    return kept;
}

template <typename T>
std::vector<std::string> names(const std::vector<T>& list) {
    std::vector<std::string> out;
    out.reserve(list.size());
    for (const auto& p : list) out.push_back(p.name);
    return out;
}

}  // namespace varomel::Presets
