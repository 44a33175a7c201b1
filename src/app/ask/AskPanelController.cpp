#include "app/ask/AskPanelController.h"

#include "app/ask/AskView.h"
#include "app/settings/PreferencesNotifier.h"
#include "core/settings/Preferences.h"

namespace varomel::app {

AskPanelController::AskPanelController(const Path& folder, std::shared_ptr<Settings> settings,
                                       AskModel::Services services, QObject* parent)
    : QObject(parent), model_(new AskModel(folder, std::move(settings), std::move(services), this)), view_(new AskView(model_)) {
    connect(new PreferencesNotifier(model_->sharedSettings(), this), &PreferencesNotifier::preferencesDidChange, this,
            [this](const QString& key) {
                if (key == QLatin1String(Preferences::askEnabledKey)) preferencesDidChange();
            });
}

AskPanelController::~AskPanelController() {
    // The view may outlive the controller inside the window's widgets; it must not outlive the model.
    delete view_.data();
}

void AskPanelController::preferencesDidChange() {
    model_->setEnabled(model_->settings().askEnabled());
}

}  // namespace varomel::app
