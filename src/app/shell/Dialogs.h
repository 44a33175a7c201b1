#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

class QMessageBox;
class QWidget;

namespace varomel::app {

// Prepared answers for the dialogs while the self-test drives the application. Every dialog
// that consults it shows nothing and records what it would have asked.
struct DialogAutomation {
    std::vector<std::string> alerts;                        // headlines of answered alerts, in order
    std::vector<std::string> prompts;                       // texts of prompt-like requests
    std::deque<std::optional<std::string>> textResponses;   // an empty queue or none means cancel
    std::deque<bool> confirmResponses;                      // an empty queue answers yes
};

namespace Dialogs {

// Empty in normal use. Main thread only.
inline std::optional<DialogAutomation> automation;

// An application-modal question with the buttons okTitle and "Cancel"; true for okTitle.
bool confirm(const std::string& title, const std::string& message, const std::string& okTitle);

// The text with every line marked to run in the interface's direction. Qt guesses a line's
// direction from its first strong letter and does not skip isolated names while guessing, so a
// Hebrew sentence that begins with an isolated Latin name would otherwise run left to right.
std::string inInterfaceDirection(const std::string& text);

// A warning alert whose texts are shown as plain text, never interpreted as markup: a file name
// such as "<b>x</b>" must appear as typed.
QMessageBox* makeAlert(const std::string& headline, const std::string& body, QWidget* parent = nullptr);

}  // namespace Dialogs

}  // namespace varomel::app
