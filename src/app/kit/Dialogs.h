#pragma once

#include "app/kit/TransferAction.h"
#include "app/kit/TransferRequest.h"
#include "core/model/FileItem.h"
#include "core/operations/ConflictDecision.h"
#include "core/operations/NameConflict.h"
#include "core/operations/TransferEngine.h"

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QDialog;
class QMessageBox;
class QWidget;

namespace varomel {
class Settings;
}

namespace varomel::app {

class AlertDialog;
class DialogAnswerer;
class SelectingTextField;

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

    // A warning alert with the one button "OK"; `done` runs once it is dismissed. With `details`
    // (a report's every problem, where the body lists only the first few), the alert offers them
    // in a list to scroll through, and the whole text to copy.
    void alert(const std::string& headline, const std::string& body, std::function<void()> done = {},
               QWidget* window = nullptr, const std::string& details = {}) const;

    // A one-line text prompt: the title, a label over the field, and the buttons okTitle and
    // "Cancel". The text as typed, or none for Cancel.
    void askText(const std::string& title, const std::string& label, const std::string& okTitle,
                 std::function<void(std::optional<std::string>)> done, QWidget* window = nullptr) const;

    // The same prompt holding `initial`; with `selectStem` the name's stem is selected at first
    // ("archive.tar" of "archive.tar.gz", all of "README"). The text is neither trimmed nor checked.
    // A message whose names were shortened to fit gives them whole in `wholeMessage`, its tooltip.
    void askText(const std::string& title, const std::string& message, const std::string& initial,
                 const std::string& okTitle, bool selectStem, std::function<void(std::optional<std::string>)> done,
                 QWidget* window = nullptr, const std::string& wholeMessage = {}) const;

    // ---- Copy and move

    // The rows of the dialog's "If an item already exists:" list, in order; none is "Ask Me".
    struct PolicyRow {
        std::string title;
        std::optional<ConflictChoice> policy;
    };
    static std::vector<PolicyRow> transferPolicies();

    // Names and paths in a dialog's texts: shortened in the middle to fit the dialog, or whole,
    // for its tooltips.
    struct Names {
        bool whole;  // {} is shortened
        std::string name(const std::string& name) const;
        std::string path(const std::string& path) const;
    };

    // What the copy and move dialog tells of the items: how many, and the first few, all it lists.
    // A caller with many items hands in only those few.
    struct TransferItems {
        static constexpr std::size_t listed = 6;
        std::size_t count = 0;
        std::vector<FileItem> first;

        TransferItems(const std::vector<FileItem>& items);
        TransferItems(std::initializer_list<FileItem> items) : TransferItems(std::vector<FileItem>(items)) {}
        TransferItems(std::size_t count, std::vector<FileItem> first);
    };

    // "Copy “name”" for one item, "Copy 3 items" for any other count (and the same for Move).
    static std::string transferTitle(TransferAction action, const TransferItems& items, Names names = {});

    // The copy and move dialog, built but not shown: the items, where they are, and the
    // destination proposed in its field. The policy list opens on the stored choice.
    struct TransferAlert {
        AlertDialog* dialog = nullptr;
        SelectingTextField* field = nullptr;
        QComboBox* policy = nullptr;
        QCheckBox* merge = nullptr;
    };
    static TransferAlert transferAlert(TransferAction action, const TransferItems& items, const Path& from,
                                       const std::string& defaultDestination, const Settings& settings,
                                       QWidget* window = nullptr);

    // Shows the copy and move dialog, opening on the choices stored in `settings`; none for
    // Cancel. It stores nothing: keeping what the user chose for the next dialog is the caller's.
    void confirmTransfer(TransferAction action, const TransferItems& items, const Path& from,
                         const std::string& defaultDestination, const Settings& settings,
                         std::function<void(std::optional<TransferRequest>)> done, QWidget* window = nullptr) const;

    // ---- Trash

    // "Move “name” to the Trash?" with the items' paths; true moves them.
    static AlertDialog* trashAlert(const std::vector<FileItem>& items, QWidget* window = nullptr);
    void confirmTrash(const std::vector<FileItem>& items, std::function<void(bool)> done,
                      QWidget* window = nullptr) const;

    // ---- Name conflicts

    // The conflict dialog, built but not shown, and the answer of each of its buttons in order.
    // Everything it shows comes from the question: the disk is never read here.
    struct ConflictAlert {
        AlertDialog* dialog = nullptr;
        std::vector<ConflictChoice> choices;
    };
    static ConflictAlert conflictAlert(const NameConflict& conflict, TransferAction action, QWidget* window = nullptr);

    // Puts a conflict to the user; `done` gets the answer (Cancel never applies to the rest).
    // Returns the dialog shown, or nullptr when an answerer answered at once.
    QWidget* resolveConflict(const NameConflict& conflict, TransferAction action,
                             std::function<void(ConflictDecision)> done, QWidget* window = nullptr) const;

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
