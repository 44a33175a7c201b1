#pragma once

#include "app/shell/DialogAnswerer.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace varomel::app {

// Prepared answers, taken from the front of their queue, and the log of everything asked. An
// empty queue gives the dialog's safe default: yes for a confirmation, Cancel for a text prompt.
class DialogAutomation : public DialogAnswerer {
public:
    std::deque<std::optional<std::string>> textResponses;  // a queued none means Cancel
    std::deque<bool> confirmResponses;
    std::vector<std::string> alerts;   // titles of confirmations and alerts, in order
    std::vector<std::string> prompts;  // titles of text prompts and other requests, in order

    bool confirm(const std::string& title) override;
    std::optional<std::string> text(const std::string& title) override;
    void alert(const std::string& headline) override;
    void prompt(const std::string& text) override;
};

}  // namespace varomel::app
