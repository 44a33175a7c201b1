#pragma once

#include "app/kit/DialogAnswerer.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace varomel::app {

// Prepared answers, taken from the front of their queue, and the log of everything asked. An
// empty queue gives the dialog's safe default: yes for a confirmation and for the Trash, Cancel
// for a text prompt, skip for a conflict, and for the copy and move dialog the proposed
// destination with "Ask Me" and no merging. Nothing answered here is stored in the settings.
class DialogAutomation : public DialogAnswerer {
public:
    std::deque<std::optional<std::string>> textResponses;  // a queued none means Cancel
    std::deque<bool> confirmResponses;
    std::deque<ConflictDecision> conflictResponses;
    std::deque<std::optional<ConflictChoice>> transferPolicyResponses;  // a queued none is "Ask Me"
    std::deque<bool> mergeFoldersResponses;
    std::vector<std::string> alerts;   // titles of confirmations and alerts, in order
    std::vector<std::string> alertBodies;  // the texts under the alerts' headlines, in order
    std::vector<std::string> prompts;  // titles of text prompts and other requests, in order

    bool confirm(const std::string& title) override;
    std::optional<std::string> text(const std::string& title) override;
    void alert(const std::string& headline, const std::string& body = {}) override;
    void prompt(const std::string& text) override;
    // The destination comes from textResponses (a queued none cancels the dialog).
    std::optional<TransferRequest> transfer(const std::string& title, const std::string& defaultDestination) override;
    bool trash(const std::string& prompt) override;
    ConflictDecision conflict(const std::string& prompt) override;
};

}  // namespace varomel::app
