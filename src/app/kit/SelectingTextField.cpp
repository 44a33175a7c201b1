/*
 * Shows proposed bytes in visible form and keeps the originals, which `typed` needs to merge the
 * user's edit back.
 */
#include "app/kit/SelectingTextField.h"

#include "core/localization/DisplayText.h"
#include "core/model/FileItem.h"
#include "core/paths/NameEditing.h"

#include <QFocusEvent>

namespace varomel::app {

int SelectingTextField::stemLength(const std::string& name) {
    auto extension = pathExtension(name);
    // The extra 1 is the dot: "photo.jpg" has 9 - 3 - 1 = 5 bytes of stem.
    std::string stem = extension.empty() ? name : name.substr(0, name.size() - extension.size() - 1);
    if (stem.empty()) stem = name;
    return static_cast<int>(QString::fromStdString(stem).size());
}

void SelectingTextField::propose(const std::string& bytes) {
    proposal_ = bytes;
    setText(QString::fromStdString(DisplayText::visibleName(bytes)));
}

std::string SelectingTextField::typed() const { return NameEditing::edited(proposal_, text().toStdString()); }

void SelectingTextField::focusInEvent(QFocusEvent* event) {
    // Runs first, since QLineEdit selects the whole text on focus by Tab and would undo the range.
    QLineEdit::focusInEvent(event);
    if (!initialSelection) return;
    setSelection(initialSelection->start, initialSelection->length);
    initialSelection.reset();
}

}  // namespace varomel::app
