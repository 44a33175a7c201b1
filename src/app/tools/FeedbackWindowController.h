#pragma once

#include "core/server/FeedbackReport.h"

#include <memory>

class QDialog;

namespace varomel {
class ServerTransport;
}

namespace varomel::app {

class Dialogs;
class FeedbackModel;

// The one feedback window of the application. Asking for it again brings the open one to the
// front; closing it discards the form, so the next one starts empty. A form with a title, a
// description or an image that is not sent is discarded only once the user agrees.
namespace FeedbackWindowController {

// Opens the window with an empty form of `kind`, or fronts the open one: its kind follows the
// request only while its form is empty.
void show(FeedbackReport::Kind kind);

// The open window and its form; nullptr when none is open.
QDialog* window();
FeedbackModel* model();

// Where reports are posted: the feedback server over HTTPS unless replaced (the self-test and
// the tests put transports of fixed replies here). Read once for each send.
std::shared_ptr<ServerTransport> transport();
void setTransport(std::shared_ptr<ServerTransport> transport);

// How the window asks whether to discard a form: the application's dialogs unless replaced (the
// self-test answers through its own).
void setDialogs(const Dialogs& dialogs);

}  // namespace FeedbackWindowController

}  // namespace varomel::app
