#pragma once

#include <functional>
#include <optional>
#include <string>

class QDialog;
class QMessageBox;
class QWidget;

namespace varomel::app {

class DialogAnswerer;

// How the application asks the user. Every dialog is shown without a nested event loop and
// returns at once; what follows the answer runs in the callback. While an answerer is passed in,
// nothing is shown: the answerer is told what would have been asked and its answer goes to the
// callback at once. Copies are cheap; every window that asks holds one. UI thread only.
class Dialogs {
public:
    explicit Dialogs(DialogAnswerer* answerer = nullptr) : answerer_(answerer) {}

    DialogAnswerer* answerer() const { return answerer_; }

    // An application-modal question with the buttons okTitle and "Cancel"; true for okTitle.
    void confirm(const std::string& title, const std::string& message, const std::string& okTitle,
                 std::function<void(bool)> done, QWidget* window = nullptr) const;

    // A warning alert with the one button "OK"; `done` runs once it is dismissed.
    void alert(const std::string& headline, const std::string& body, std::function<void()> done = {},
               QWidget* window = nullptr) const;

    // A one-line text prompt: the title, a label over the field, and the buttons okTitle and
    // "Cancel". The text as typed, or none for Cancel.
    void askText(const std::string& title, const std::string& label, const std::string& okTitle,
                 std::function<void(std::optional<std::string>)> done, QWidget* window = nullptr) const;

    // Shows a dialog application-modal and returns at once; `finished` gets its result when it
    // closes, and the dialog is deleted afterwards.
    static void show(QDialog* dialog, std::function<void(int result)> finished = {});

    // The text with every line marked to run in the interface's direction. Qt guesses a line's
    // direction from its first strong letter and does not skip isolated names while guessing, so
    // a Hebrew sentence that begins with an isolated Latin name would otherwise run left to right.
    static std::string inInterfaceDirection(const std::string& text);

    // The text without the marks that isolate names inside sentences (U+2066 to U+2069). Window
    // titles are plain text: a title bar may show those marks as stray characters.
    static std::string withoutIsolation(const std::string& text);

    // A warning alert whose texts are shown as plain text, never interpreted as markup: a file
    // name such as "<b>x</b>" must appear as typed.
    static QMessageBox* makeAlert(const std::string& headline, const std::string& body, QWidget* parent = nullptr);

private:
    DialogAnswerer* answerer_;
};

}  // namespace varomel::app
