/*
 * Makes the Ask panel's model and view, passes the stored on/off setting to the model whenever the
 * preferences change, and keeps one transport for the whole process, whichever controller asks.
 */
#include "app/window/AskPanelController.h"

#include "app/settings/PreferencesNotifier.h"
#include "app/window/AskView.h"
#include "core/server/HTTPServerTransport.h"
#include "core/settings/Preferences.h"

namespace varomel::app {

namespace {

std::shared_ptr<ServerTransport>& currentTransport() {
    static std::shared_ptr<ServerTransport> transport;
    return transport;
}

}  // namespace

AskPanelController::AskPanelController(const Path& folder, AskModel::Services services, QObject* parent)
    : QObject(parent), model_(new AskModel(folder, std::move(services), this)), view_(new AskView(model_)) {
    connect(&PreferencesNotifier::instance(), &PreferencesNotifier::preferencesDidChange, this,
            &AskPanelController::preferencesDidChange);
}

// The QPointer is null if the window has already deleted the view, and deleting null does nothing.
// The model, a child of this object, goes after this body has run.
AskPanelController::~AskPanelController() {
    // The view may outlive the controller inside the window's widgets; it must not outlive the model.
    delete view_.data();
}

void AskPanelController::preferencesDidChange() {
    model_->setEnabled(Preferences::store().boolValue(Preferences::askEnabledKey));
}

std::shared_ptr<ServerTransport> AskPanelController::transport() {
    auto& current = currentTransport();
    // Made at first use, and again after setTransport() was given null.
    if (!current) current = std::make_shared<HTTPServerTransport>(HTTPServerTransport::ask());
    return current;
}

void AskPanelController::setTransport(std::shared_ptr<ServerTransport> transport) {
    currentTransport() = std::move(transport);
}

}  // namespace varomel::app
