/*
 * Logs what a dialog would have asked, then answers from the front of a queue, or with a fixed
 * default once that queue is empty. Confirmations and the Trash question share one queue, text
 * prompts and transfers another, so answers must be queued in the order the questions come.
 */
#include "app/kit/DialogAutomation.h"

namespace varomel::app {

bool DialogAutomation::confirm(const std::string& title) {
    alerts.push_back(title);
    if (confirmResponses.empty()) return true;
    bool answer = confirmResponses.front();
    confirmResponses.pop_front();
    return answer;
}

std::optional<std::string> DialogAutomation::text(const std::string& title) {
    prompts.push_back(title);
    if (textResponses.empty()) return std::nullopt;
    auto answer = std::move(textResponses.front());
    textResponses.pop_front();
    return answer;
}

void DialogAutomation::alert(const std::string& headline, const std::string& body) {
    alerts.push_back(headline);
    // Confirmations add to `alerts` but not here, so indexes can differ: after one confirm and one
    // alert, the body is at 0 and its headline at 1.
    alertBodies.push_back(body);
}

void DialogAutomation::prompt(const std::string& text) { prompts.push_back(text); }

namespace {

template <typename T>
std::optional<T> takeFront(std::deque<T>& queue) {
    if (queue.empty()) return std::nullopt;
    auto answer = std::move(queue.front());
    queue.pop_front();
    return answer;
}

}  // namespace

std::optional<TransferRequest> DialogAutomation::transfer(const std::string& title,
                                                        const std::string& defaultDestination) {
    prompts.push_back(title);
    TransferRequest answer{.destination = defaultDestination};
    // The outer optional is none when nothing was queued, which keeps the proposed destination;
    // the inner one is none for Cancel.
    if (auto typed = takeFront(textResponses)) {
        // Cancelling leaves the policy and merge queues untouched for the next transfer.
        if (!*typed) return std::nullopt;
        answer.destination = **typed;
    }
    if (auto policy = takeFront(transferPolicyResponses)) answer.conflictPolicy = *policy;
    if (auto merge = takeFront(mergeFoldersResponses)) answer.mergeFolders = *merge;
    return answer;
}

bool DialogAutomation::trash(const std::string& prompt) {
    prompts.push_back(prompt);
    return takeFront(confirmResponses).value_or(true);
}

ConflictDecision DialogAutomation::conflict(const std::string& prompt) {
    prompts.push_back(prompt);
    return takeFront(conflictResponses).value_or(ConflictDecision(ConflictChoice::skip));
}

}  // namespace varomel::app
