#pragma once

#include "core/operations/OperationReport.h"

#include <exception>
#include <filesystem>
#include <optional>
#include <string>

class QWidget;

// The application's one presenter of failure alerts. Each alert is application-modal and
// returns once dismissed; under dialog automation it shows nothing, records its headline and
// counts as answered with its first button. Main thread only.
namespace varomel::app::ErrorPresenter {

// What an alert says: the headline and the text below it.
struct Alert {
    std::string headline;
    std::string body;
    bool operator==(const Alert&) const = default;
};

// Where to look when the system refused access.
std::string permissionExplanation();

// The summary of an operation that failed in part or stopped early; none when there is nothing
// to report (skipped items alone, or a cancellation without failures).
std::optional<Alert> reportAlert(const OperationReport& report, const std::string& verb);

// A folder that could not be opened.
Alert navigationAlert(const std::exception& error, const std::filesystem::path& url);

void presentMessage(const std::string& title, const std::string& detail, QWidget* window = nullptr);
void presentError(const std::exception& error, const std::string& title, QWidget* window = nullptr);
void presentNavigationError(const std::exception& error, const std::filesystem::path& url, QWidget* window = nullptr);
void presentReport(const OperationReport& report, const std::string& verb, QWidget* window = nullptr);

}  // namespace varomel::app::ErrorPresenter
