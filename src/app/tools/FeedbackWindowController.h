#pragma once

#include "app/kit/Dialogs.h"
#include "core/server/FeedbackReport.h"
#include "core/settings/Settings.h"

#include <functional>
#include <memory>

class QDialog;

namespace varomel {
class ServerTransport;
}

namespace varomel::app {

class FeedbackModel;

// The one feedback window of the application. Asking for it again brings the open one to the
// front; closing it discards the form, so the next one starts empty. A form with a title, a
// description or an image that is not sent is discarded only once the user agrees.
namespace FeedbackWindowController {

// What the window asks of the world.
struct System {
    // Where reports are posted; read once for each send.
    std::function<std::shared_ptr<ServerTransport>()> transport;
    // How the window asks whether to discard a form.
    Dialogs dialogs;
    // Where the identifier sent with each report is kept: the application's settings. Never left
    // out: the window refuses to open without them rather than send an identifier nobody keeps.
    std::shared_ptr<Settings> settings;
    // HTTPS to the feedback server, and dialogs that the user answers; no settings.
    static System defaults();
};

// Opens the window with an empty form of `kind`, or fronts the open one: its kind follows the
// request only while its form is empty. A new window works with `system`; the open one keeps its own.
void show(FeedbackReport::Kind kind, const System& system);

// The open window and its form; nullptr when none is open.
QDialog* window();
FeedbackModel* model();

}  // namespace FeedbackWindowController

}  // namespace varomel::app
