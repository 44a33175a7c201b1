#pragma once

#include "core/operations/OperationReport.h"

#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace varomel::app {
class Dialogs;
}

// The application's one presenter of failure alerts. Each alert is application-modal; the call
// returns at once and `done` runs once the alert is dismissed. With an answerer in `dialogs` it
// shows nothing: the answerer gets the headline and the alert counts as answered with its first
// button. Main thread only.
namespace varomel::app::ErrorPresenter {

// What an alert says: the headline and the text below it.
struct Alert {
    std::string headline;
    std::string body;
    // Every problem, one a line, where the body lists only the first few; empty otherwise.
    std::string details = {};
    bool operator==(const Alert&) const = default;
};

// Where to look when the system refused access.
std::string permissionExplanation();

// The summary of an operation that failed in part, stopped early, left items out by an answer to a
// name conflict, or has notes for the user; none when there is nothing to report (items skipped
// for other reasons alone, or a cancellation without failures).
std::optional<Alert> reportAlert(const OperationReport& report, const std::string& verb);

// A folder that could not be opened.
Alert navigationAlert(const std::exception& error, const std::filesystem::path& url);

using Done = std::function<void()>;

void presentMessage(const Dialogs& dialogs, const std::string& title, const std::string& detail,
                    QWidget* window = nullptr, Done done = {});
void presentError(const Dialogs& dialogs, const std::exception& error, const std::string& title,
                  QWidget* window = nullptr, Done done = {});
void presentNavigationError(const Dialogs& dialogs, const std::exception& error, const std::filesystem::path& url,
                            QWidget* window = nullptr, Done done = {});
// Nothing is shown for a report with nothing to report; `done` then runs at once.
void presentReport(const Dialogs& dialogs, const OperationReport& report, const std::string& verb,
                   QWidget* window = nullptr, Done done = {});

}  // namespace varomel::app::ErrorPresenter
