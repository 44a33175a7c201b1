/*
 * Asks the resolver for a command's state, telling it whether the keyboard is in a text field that
 * can be edited.
 */
#include "app/window/CommandResolver.h"
#include "app/window/MainWindowController.h"

#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace varomel::app {

bool MainWindowController::isEditingText() const {
    const QWidget* focus = window_->focusWidget();
    // A read-only field does not count as editing, and with no focus widget each cast gives null,
    // so the answer is false.
    if (auto* line = qobject_cast<const QLineEdit*>(focus)) return !line->isReadOnly();
    if (auto* text = qobject_cast<const QTextEdit*>(focus)) return !text->isReadOnly();
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(focus)) return !plain->isReadOnly();
    if (auto* spin = qobject_cast<const QAbstractSpinBox*>(focus)) return !spin->isReadOnly();
    return false;
}

CommandState MainWindowController::validateCommand(const QString& id, const CommandSender& sender) const {
    return resolver_->state(id, sender, isEditingText());
}

CommandState MainWindowController::validateStep(const QString& id, const CommandSender& sender) const {
    // A step is judged as if no text were being edited, wherever the focus is.
    return resolver_->state(id, sender, false);
}

}  // namespace varomel::app
