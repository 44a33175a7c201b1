#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace varomel {

using Data = std::vector<std::uint8_t>;

// One stored setting. Strings hold bytes (a path need not be UTF-8); data holds JSON documents
// and other opaque values.
using SettingValue = std::variant<bool, long long, double, std::string, std::vector<std::string>, Data, std::vector<Data>>;

// The key-value store behind the preferences: a user domain that persists, and a registration
// domain of defaults that lives only for the running process and is consulted for absent keys.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    // The stored value of the user domain, or nothing.
    virtual std::optional<SettingValue> value(const std::string& key) const = 0;
    virtual void setValue(const std::string& key, const SettingValue& value) = 0;
    virtual void remove(const std::string& key) = 0;
    // Writes pending changes to disk; a no-op for stores that have no disk.
    virtual void sync() {}

    // The stored value read as the type that `wanted` holds (its value is not used). A store
    // that keeps types gives its value as it is; a store of text (an INI file, which a user may
    // edit by hand) reads the text as that type. A value of another type or form reads as absent.
    virtual std::optional<SettingValue> valueAs(const std::string& key, const SettingValue& wanted) const {
        (void)wanted;
        return value(key);
    }

    void registerDefaults(const std::map<std::string, SettingValue>& defaults);

    // Typed reads: a value of another type counts as absent. Booleans fall back to the
    // registration domain, then to false.
    bool boolValue(const std::string& key) const;
    std::optional<std::string> string(const std::string& key) const;
    std::optional<std::vector<std::string>> stringList(const std::string& key) const;
    std::optional<Data> data(const std::string& key) const;
    std::optional<std::vector<Data>> dataList(const std::string& key) const;

private:
    template <typename T>
    std::optional<T> typed(const std::string& key) const;

    std::map<std::string, SettingValue> registered_;
};

// A store that lives in memory only: the tests' store, and the throw-away store of a run that
// must not touch the user's settings.
class MemorySettingsStore : public SettingsStore {
public:
    std::optional<SettingValue> value(const std::string& key) const override;
    void setValue(const std::string& key, const SettingValue& value) override;
    void remove(const std::string& key) override;

private:
    std::map<std::string, SettingValue> values_;
};

}  // namespace varomel
