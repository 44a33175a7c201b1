/*
 * Adds typed reads on top of the untyped store, and implements the store kept in memory. The typed
 * reads go through typed, which asks the virtual valueAs, so a store of text can convert before
 * the type is checked. Only boolValue consults the registered defaults.
 */
#include "core/settings/SettingsStore.h"

namespace varomel {

void SettingsStore::registerDefaults(const std::map<std::string, SettingValue>& defaults) {
    // A key registered again takes the newer default; keys not named keep theirs.
    for (const auto& [key, v] : defaults) registered_[key] = v;
}

template <typename T>
std::optional<T> SettingsStore::typed(const std::string& key) const {
    // An empty value of type T tells the store which type is wanted. Naming the alternative in
    // place leaves no choice to conversion.
    auto v = valueAs(key, SettingValue(std::in_place_type<T>));
    if (!v) return std::nullopt;
    if (auto t = std::get_if<T>(&*v)) return *t;
    return std::nullopt;
}

bool SettingsStore::boolValue(const std::string& key) const {
    if (auto b = typed<bool>(key)) return *b;
    // Also reached when the stored value has another type, so a string under a Boolean key gives
    // the default.
    auto it = registered_.find(key);
    if (it != registered_.end())
        if (auto b = std::get_if<bool>(&it->second)) return *b;
    return false;
}

std::optional<std::string> SettingsStore::string(const std::string& key) const { return typed<std::string>(key); }

std::optional<std::vector<std::string>> SettingsStore::stringList(const std::string& key) const {
    return typed<std::vector<std::string>>(key);
}

std::optional<Data> SettingsStore::data(const std::string& key) const { return typed<Data>(key); }

std::optional<std::vector<Data>> SettingsStore::dataList(const std::string& key) const {
    return typed<std::vector<Data>>(key);
}

std::optional<SettingValue> MemorySettingsStore::value(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void MemorySettingsStore::setValue(const std::string& key, const SettingValue& value) { values_[key] = value; }

void MemorySettingsStore::remove(const std::string& key) { values_.erase(key); }

}  // namespace varomel
