/*
 * Answers dialogs from prepared queues and logs each request, so a run needs no user.
 */
#include "app/shell/DialogAutomation.h"

namespace varomel::app {

bool DialogAutomation::confirm(const std::string& title) {
    // Logged before the queue is looked at, so questions answered by default appear too.
    alerts.push_back(title);
    if (confirmResponses.empty()) return true;
    bool answer = confirmResponses.front();
    confirmResponses.pop_front();
    return answer;
}

std::optional<std::string> DialogAutomation::text(const std::string& title) {
    prompts.push_back(title);
    // Running out of answers and a queued none look the same to the caller.
    if (textResponses.empty()) return std::nullopt;
    auto answer = std::move(textResponses.front());
    textResponses.pop_front();
    return answer;
}

void DialogAutomation::alert(const std::string& headline) { alerts.push_back(headline); }

void DialogAutomation::prompt(const std::string& text) { prompts.push_back(text); }

}  // namespace varomel::app
