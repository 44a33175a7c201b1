/*
 * Passes each settings change on as a Qt signal for as long as the object lives.
 */
#include "app/settings/PreferencesNotifier.h"

namespace varomel::app {

// The observer is registered through settings_, which must therefore stay declared before
// observer_.
PreferencesNotifier::PreferencesNotifier(std::shared_ptr<Settings> settings, QObject* parent)
    : QObject(parent),
      settings_(std::move(settings)),
      observer_(settings_->addObserver(
          [this](const std::string& key) { Q_EMIT preferencesDidChange(QString::fromStdString(key)); })) {}

// The callback holds this, so it must not outlive the object.
PreferencesNotifier::~PreferencesNotifier() { settings_->removeObserver(observer_); }

bool PreferencesNotifier::isOneOf(const QString& key, std::initializer_list<const char*> keys) {
    for (const char* one : keys)
        if (key == QLatin1String(one)) return true;
    return false;
}

}  // namespace varomel::app
