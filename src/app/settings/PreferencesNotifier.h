#pragma once

#include "core/settings/Preferences.h"

#include <QObject>

namespace varomel::app {

// The change notification of the preferences as a Qt signal: every view that shows a setting
// connects to preferencesDidChange() and re-reads what it shows. Emitted synchronously on the UI
// thread by the writer, after the new value is in the store.
class PreferencesNotifier : public QObject {
    Q_OBJECT
public:
    static PreferencesNotifier& instance();
    ~PreferencesNotifier() override;

Q_SIGNALS:
    void preferencesDidChange();

private:
    PreferencesNotifier();
    Preferences::ObserverId observer_;
};

}  // namespace varomel::app
