#pragma once

#include "app/kit/TransferRequest.h"
#include "core/operations/ConflictDecision.h"

#include <optional>
#include <string>

namespace varomel::app {

// Answers the application's dialogs in place of the user. While one is passed in, a dialog shows
// nothing: it tells the answerer what it would have asked and takes the answer it gives. Tests
// pass one in, and so will the self-test; normal runs pass none. Called on the UI thread only.
class DialogAnswerer {
public:
    virtual ~DialogAnswerer() = default;

    // A yes/no question with this title; true stands for its OK button.
    virtual bool confirm(const std::string& title) = 0;
    // A one-line text prompt with this title; none stands for Cancel.
    virtual std::optional<std::string> text(const std::string& title) = 0;
    // An alert with this headline and the text below it, answered with its first button.
    virtual void alert(const std::string& headline, const std::string& body = {}) = 0;
    // A request the answerer cannot fill in (choosing a folder to grant): nothing is chosen.
    virtual void prompt(const std::string& text) = 0;
    // The copy and move dialog with this title: the text typed and the choices made, never to be
    // remembered; none stands for Cancel.
    virtual std::optional<TransferRequest> transfer(const std::string& title, const std::string& defaultDestination) = 0;
    // The question whether to move items to the Trash; true moves them.
    virtual bool trash(const std::string& prompt) = 0;
    // A name conflict, announced by `prompt` ("Conflict: " and the existing item's name).
    virtual ConflictDecision conflict(const std::string& prompt) = 0;
};

}  // namespace varomel::app
