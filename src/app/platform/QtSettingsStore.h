#pragma once

#include "core/settings/SettingsStore.h"

#include <QString>

#include <memory>

class QSettings;

namespace varomel::app {

// The settings store on disk: an INI file kept by QSettings. A text that is valid UTF-8 is kept
// as plain text; every other value is kept as a small JSON document in a byte array, so that
// each value reads back with the type it was written with (INI files keep no types of their own).
class QtSettingsStore : public SettingsStore {
public:
    // The user's file: $XDG_CONFIG_HOME/varomel/varomel.ini.
    QtSettingsStore();
    explicit QtSettingsStore(const QString& iniFile);
    ~QtSettingsStore() override;

    std::optional<SettingValue> value(const std::string& key) const override;
    void setValue(const std::string& key, const SettingValue& value) override;
    void remove(const std::string& key) override;
    void sync() override;

    static QString defaultFile();

private:
    std::unique_ptr<QSettings> settings_;
};

}  // namespace varomel::app
