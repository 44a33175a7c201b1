#pragma once

#include "core/settings/SettingsStore.h"

#include <QString>

#include <memory>

class QSettings;

namespace varomel::app {

// The settings store on disk: an INI file kept by QSettings. Values are written in the INI's own
// text forms (true/false, numbers, texts, comma lists, JSON documents as their text), so the file
// reads as text and may be edited by hand; a text that is not UTF-8, and the lists INI text
// cannot hold, are kept as a small JSON document in a byte array. INI files keep no types of
// their own: typed reads (valueAs) read the text as the type asked for, and a text of the wrong
// form reads as absent. Byte arrays written by earlier versions still read.
class QtSettingsStore : public SettingsStore {
public:
    // The user's file: $XDG_CONFIG_HOME/varomel/varomel.ini.
    QtSettingsStore();
    explicit QtSettingsStore(const QString& iniFile);
    ~QtSettingsStore() override;

    std::optional<SettingValue> value(const std::string& key) const override;
    std::optional<SettingValue> valueAs(const std::string& key, const SettingValue& wanted) const override;
    void setValue(const std::string& key, const SettingValue& value) override;
    void remove(const std::string& key) override;
    void sync() override;

    static QString defaultFile();

private:
    std::unique_ptr<QSettings> settings_;
};

}  // namespace varomel::app
