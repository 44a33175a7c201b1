#pragma once

#include "core/settings/Settings.h"

#include <QObject>
#include <QString>

#include <initializer_list>
#include <memory>

namespace varomel::app {

// The change notice of the settings as a Qt signal: a view that shows a setting makes one over
// the settings it was handed, connects to preferencesDidChange() and re-reads what it shows when
// the key is one of its settings. Emitted synchronously on the UI thread by the writer, after the
// new value is in the store.
class PreferencesNotifier : public QObject {
    Q_OBJECT
public:
    explicit PreferencesNotifier(std::shared_ptr<Settings> settings, QObject* parent = nullptr);
    ~PreferencesNotifier() override;

    Settings& settings() const { return *settings_; }

    // Whether `key` is one of `keys`.
    static bool isOneOf(const QString& key, std::initializer_list<const char*> keys);

Q_SIGNALS:
    void preferencesDidChange(const QString& key);

private:
    std::shared_ptr<Settings> settings_;
    Settings::ObserverId observer_;
};

}  // namespace varomel::app
