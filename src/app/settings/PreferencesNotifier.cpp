#include "app/settings/PreferencesNotifier.h"

namespace varomel::app {

PreferencesNotifier::PreferencesNotifier(std::shared_ptr<Settings> settings, QObject* parent)
    : QObject(parent),
      settings_(std::move(settings)),
      observer_(settings_->addObserver([this] { Q_EMIT preferencesDidChange(); })) {}

PreferencesNotifier::~PreferencesNotifier() { settings_->removeObserver(observer_); }

}  // namespace varomel::app
