/*
 * Builds the text prompt, the copy and move dialog and the Trash question, and turns their results
 * into answers for the callbacks. With an answerer set, the asking methods pass its answer to
 * `done` at once and build nothing; otherwise they build an AlertDialog and hand it to show(). The
 * confirming button comes first in each of these dialogs, so a result other than
 * `AlertDialog::firstButton` counts as Cancel. What the user entered stays in the widgets until
 * the callback reads it, which has to happen before the dialog is deleted.
 */
#include "app/kit/AlertDialog.h"
#include "app/kit/DialogAnswerer.h"
#include "app/kit/Dialogs.h"
#include "app/kit/SelectingTextField.h"
#include "core/localization/DisplayText.h"
#include "core/localization/L10n.h"
#include "core/settings/Settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace varomel::app {

namespace {

constexpr std::size_t listedTransferItems = Dialogs::TransferItems::listed;
constexpr std::size_t listedTrashItems = 8;

// A rename counts as a move here, so it gets the wording for Move in titles, buttons and labels.
bool isMove(TransferAction action) { return action != TransferAction::copy; }

// The line break goes before each line but the first, so the text never ends in one; no lines give
// an empty string.
std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
    return out;
}

// Qt counts text positions in UTF-16 units, std::string in UTF-8 bytes: "é" as a single code point
// is 1 here but 2 in size(). Selections in a field need the former.
int utf16Length(const std::string& text) { return static_cast<int>(QString::fromStdString(text).size()); }

// The size check must come first: with a tail longer than the text, the unsigned subtraction would
// wrap around.
bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

// The answerer is told only the title, neither the message nor the proposed text. `title` becomes
// the dialog's headline and `message` its body.
void Dialogs::askText(const std::string& title, const std::string& message, const std::string& initial,
                      const std::string& okTitle, bool selectStem, std::function<void(std::optional<std::string>)> done,
                      QWidget* window, const std::string& wholeMessage) const {
    if (answerer_) return done(answerer_->text(title));
    auto* dialog = new AlertDialog(title, message, {okTitle, L("Cancel")}, window);
    if (!wholeMessage.empty()) dialog->setFullTexts(title, wholeMessage);
    dialog->setWarningSign(false);
    auto* field = new SelectingTextField;
    field->propose(initial);
    field->setMinimumWidth(420);
    // The stem is measured on the visible form of the name, not on the raw `initial`.
    if (selectStem)
        field->initialSelection =
            SelectingTextField::Range{0, SelectingTextField::stemLength(DisplayText::visibleName(initial))};
    dialog->setAccessory(field);
    field->setFocus();
    // `field` is a plain pointer into the dialog. It is still valid here because show() deletes
    // the dialog only after this callback.
    show(dialog, [field, done = std::move(done)](int result) {
        if (result == AlertDialog::firstButton) done(field->typed());
        else done(std::nullopt);
    });
}

// The order matters: transferAlert() fills its list from these rows and confirmTransfer() maps the
// chosen index back through a fresh copy. "Ask Me" must stay first, as index 0 is the fallback in
// both. Merging has no row; it is the checkbox's choice.
std::vector<Dialogs::PolicyRow> Dialogs::transferPolicies() {
    return {{L("Ask Me"), std::nullopt},
            {L("Keep Both (rename the new item)"), ConflictChoice::keepBoth},
            {L("Skip"), ConflictChoice::skip},
            {L("Replace if Older"), ConflictChoice::replaceIfOlder},
            {L("Replace if Different (size or date)"), ConflictChoice::replaceIfDifferent},
            {L("Rename Existing (“name (old)”)"), ConflictChoice::renameExisting},
            {L("Replace (old item to the Trash)"), ConflictChoice::replace}};
}

// `count` keeps the full number while only the first few items are copied: 7 items give a count of
// 7 and 6 in `first`.
Dialogs::TransferItems::TransferItems(const std::vector<FileItem>& items)
    : count(items.size()), first(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(std::min(items.size(), listed))) {}

// In the body a plain `first` would name the parameter, already moved from; the member needs
// `this->`.
Dialogs::TransferItems::TransferItems(std::size_t count, std::vector<FileItem> first) : count(count), first(std::move(first)) {
    if (this->first.size() > listed) this->first.resize(listed);
}

// The name is used only if the one item was really handed in; a count of 1 with an empty `first`
// falls through to the counted form.
std::string Dialogs::transferTitle(TransferAction action, const TransferItems& items, Names names) {
    if (items.count == 1 && !items.first.empty()) {
        auto name = names.name(items.first.front().name);
        return isMove(action) ? L("Move “%@”", name) : L("Copy “%@”", name);
    }
    auto count = static_cast<long long>(items.count);
    return isMove(action) ? L("Move %lld items", count) : L("Copy %lld items", count);
}

Dialogs::TransferAlert Dialogs::transferAlert(TransferAction action, const TransferItems& items,
                                              const Path& from, const std::string& defaultDestination,
                                              const Settings& settings, QWidget* window) {
    // Run twice, once with shortened names for the body and once with whole ones for the full
    // texts, so both keep the same structure.
    auto textWith = [&](Names names) {
        std::string text = L("From: %@", names.path(from.native()));
        // A single item is already named in the title, so the list starts at two.
        if (items.count >= 2) {
            std::vector<std::string> lines;
            for (std::size_t i = 0; i < items.first.size() && i < listedTransferItems; ++i)
                lines.push_back("  " + names.name(items.first[i].name));
            text += "\n" + joined(lines);
            // Measured against the lines written, not the limit, since a caller may hand in fewer:
            // a count of 10 with 3 items given reads "…and 7 more".
            if (items.count > lines.size())
                text += "\n  " + L("…and %lld more", static_cast<long long>(items.count - lines.size()));
        }
        text += "\n\n";
        const std::string to = isMove(action) ? L("To (folder, a new name for a single item, or a mask such as abc.* to rename each):")
                                      : L("To (folder, a new name for a single item, or a mask such as abc.*):");
        text += DisplayText::withTypedExample(to, "abc.*");
        return text;
    };

    TransferAlert alert;
    alert.dialog = new AlertDialog(transferTitle(action, items), textWith({}),
                                   {isMove(action) ? L("Move") : L("Copy"), L("Cancel")}, window);
    alert.dialog->setFullTexts(transferTitle(action, items, {true}), textWith({true}));
    // It asks where to; a conflict there has its own warning.
    alert.dialog->setWarningSign(false);

    auto* accessory = new QWidget;
    auto* stack = new QVBoxLayout(accessory);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);

    alert.field = new SelectingTextField;
    alert.field->propose(defaultDestination);
    alert.field->setFixedWidth(480);
    // A path reads left to right in every language; a long one shows its end, where the name is.
    alert.field->setLayoutDirection(Qt::LeftToRight);
    alert.field->setCursorPosition(static_cast<int>(alert.field->text().size()));
    // Only a single file whose proposed path ends in its own name gets a selection. The "/" in the
    // comparison keeps "notes.txt" from matching "/a/mynotes.txt".
    if (items.count == 1 && !items.first.empty() && !items.first.front().isDirectory &&
        endsWith(defaultDestination, "/" + items.first.front().name)) {
        const auto name = DisplayText::visibleName(items.first.front().name);
        // Start and length, not start and end. For "/home/a/notes.txt", if both visible forms
        // equal the originals, the start is 17 - 9 = 8 and the length 5, which selects "notes" and
        // leaves folder and extension alone.
        alert.field->initialSelection = SelectingTextField::Range{
            utf16Length(DisplayText::visibleName(defaultDestination)) - utf16Length(name),
            SelectingTextField::stemLength(name)};
    }
    stack->addWidget(alert.field);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* label = new QLabel(QString::fromStdString(L("If an item already exists:")));
    alert.policy = new QComboBox;
    const auto rows = transferPolicies();
    const auto stored = settings.transferConflictPolicy();
    int selected = 0;
    // A stored policy that no row carries leaves `selected` at 0, so the dialog asks rather than
    // replacing anything by itself.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        alert.policy->addItem(QString::fromStdString(rows[i].title));
        if (rows[i].policy == stored && selected == 0) selected = static_cast<int>(i);
    }
    alert.policy->setCurrentIndex(selected);
    alert.policy->setToolTip(
        QString::fromStdString(L("Replace moves the existing item to the Trash. Rename Existing keeps it as “name (old)”.")));
    label->setBuddy(alert.policy);
    row->addWidget(label);
    row->addWidget(alert.policy);
    row->addStretch(1);
    // Adding the row to the stack also makes `accessory` the parent of the label and the list,
    // which were created without one.
    stack->addLayout(row);

    alert.merge = new QCheckBox(QString::fromStdString(L("Merge folders with the same name")));
    alert.merge->setChecked(settings.mergeFolders());
    alert.merge->setToolTip(QString::fromStdString(
        L("Puts the contents into the existing folder. Items that exist in both are handled with the choice above. "
          "When off, a folder with the same name is a conflict like any other item.")));
    stack->addWidget(alert.merge);

    alert.dialog->setAccessory(accessory);
    alert.field->setFocus();
    return alert;
}

// `settings` is read only while the dialog is being built; the callback does not hold it, so it
// need not outlive this call.
void Dialogs::confirmTransfer(TransferAction action, const TransferItems& items, const Path& from,
                              const std::string& defaultDestination, const Settings& settings,
                              std::function<void(std::optional<TransferRequest>)> done, QWidget* window) const {
    if (answerer_) return done(answerer_->transfer(transferTitle(action, items), defaultDestination));
    auto alert = transferAlert(action, items, from, defaultDestination, settings, window);
    show(alert.dialog, [alert, done = std::move(done)](int result) {
        if (result != AlertDialog::firstButton) return done(std::nullopt);
        const auto rows = transferPolicies();
        // A combo box with nothing selected reports -1; it is raised to 0 before the cast, which
        // would otherwise make it a huge index.
        auto index = static_cast<std::size_t>(std::max(0, alert.policy->currentIndex()));
        done(TransferRequest{.destination = alert.field->typed(),
                             .conflictPolicy = index < rows.size() ? rows[index].policy : std::nullopt,
                             .mergeFolders = alert.merge->isChecked(),
                             .remember = true});
    });
}

// Paths are listed even for a single item, as the title gives only its name. With 10 items, eight
// paths are followed by "…and 2 more".
AlertDialog* Dialogs::trashAlert(const std::vector<FileItem>& items, QWidget* window) {
    auto titleWith = [&](Names names) {
        return items.size() == 1 ? L("Move “%@” to the Trash?", names.name(items.front().name))
                                 : L("Move %lld items to the Trash?", static_cast<long long>(items.size()));
    };
    auto textWith = [&](Names names) {
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < items.size() && i < listedTrashItems; ++i) lines.push_back(names.path(items[i].url().native()));
        std::string text = joined(lines);
        if (items.size() > listedTrashItems)
            text += "\n" + L("…and %lld more", static_cast<long long>(items.size() - listedTrashItems));
        return text + "\n\n" + L("Undo puts them back where they were. Until the Trash is emptied, they can also be restored from it.");
    };
    auto* alert = new AlertDialog(titleWith({}), textWith({}), {L("Move to Trash"), L("Cancel")}, window);
    alert->setFullTexts(titleWith({true}), textWith({true}));
    return alert;
}

// The answerer gets the fixed text "Trash", whatever the items are.
void Dialogs::confirmTrash(const std::vector<FileItem>& items, std::function<void(bool)> done, QWidget* window) const {
    if (answerer_) return done(answerer_->trash("Trash"));
    show(trashAlert(items, window), [done = std::move(done)](int result) { done(result == AlertDialog::firstButton); });
}

}  // namespace varomel::app
