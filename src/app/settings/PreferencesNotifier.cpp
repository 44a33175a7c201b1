#include "app/settings/PreferencesNotifier.h"

namespace varomel::app {

PreferencesNotifier& PreferencesNotifier::instance() {
    static PreferencesNotifier notifier;
    return notifier;
}

PreferencesNotifier::PreferencesNotifier()
    : observer_(Preferences::addObserver([this] { Q_EMIT preferencesDidChange(); })) {}

PreferencesNotifier::~PreferencesNotifier() { Preferences::removeObserver(observer_); }

}  // namespace varomel::app
