/*
 * Puts the editor's questions to the user in message boxes and a file dialog. Both methods return
 * without an answer; it reaches the caller through the callback once the dialog ends.
 */
#include "app/tools/EditorPrompts.h"

#include "app/kit/Dialogs.h"
#include "core/localization/L10n.h"

#include <algorithm>

#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace varomel::app {

namespace {

class DialogPrompts : public EditorPrompts {
public:
    void ask(const Prompt& prompt, QWidget* window, std::function<void(int)> done) override {
        QMessageBox* box = Dialogs::makeAlert(prompt.message, prompt.detail, window);
        box->setIcon(prompt.warning ? QMessageBox::Warning : QMessageBox::Question);
        std::vector<QAbstractButton*> buttons;
        for (const auto& title : prompt.buttons) {
            // Cancel is recognised by its translated title alone, so a caller has to build it with
            // the same L("Cancel").
            const bool cancel = title == L("Cancel");
            buttons.push_back(box->addButton(QString::fromStdString(title), cancel ? QMessageBox::RejectRole : QMessageBox::AcceptRole));
        }
        if (!buttons.empty()) box->setDefaultButton(static_cast<QPushButton*>(buttons.front()));
        Dialogs::show(box, [box, buttons, done = std::move(done)](int) {
            const auto it = std::find(buttons.begin(), buttons.end(), box->clickedButton());
            // Closing the alert without a button counts as Cancel.
            int cancel = static_cast<int>(buttons.size()) - 1;
            // With Save, Discard and Cancel, closing the box answers 2. Without a Cancel the last
            // button counts, so two buttons answer 1, and an empty list answers -1.
            for (size_t i = 0; i < buttons.size(); ++i)
                if (buttons[i]->text() == QString::fromStdString(L("Cancel"))) cancel = static_cast<int>(i);
            done(it == buttons.end() ? cancel : static_cast<int>(it - buttons.begin()));
        });
    }

    void chooseSavePath(const Path& suggested, QWidget* window, std::function<void(std::optional<Path>)> done) override {
        auto* dialog = new QFileDialog(window);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        // Paths are bytes and Qt's names are Unicode: decodeName here and encodeName on the way
        // back use the same file name encoding.
        dialog->setDirectory(QFile::decodeName(QByteArray::fromStdString(suggested.parent_path().native())));
        dialog->selectFile(QFile::decodeName(QByteArray::fromStdString(suggested.filename().native())));
        // Keeps the dialog's own question before an existing file is replaced, which callers rely
        // on.
        dialog->setOption(QFileDialog::DontConfirmOverwrite, false);
        Dialogs::show(dialog, [dialog, done = std::move(done)](int result) {
            const QStringList files = dialog->selectedFiles();
            // A cancelled dialog can still list a selected file, so the result is checked too.
            if (result != QDialog::Accepted || files.isEmpty()) return done(std::nullopt);
            done(Path(QFile::encodeName(files.front()).toStdString()));
        });
    }
};

}  // namespace

EditorPrompts& EditorPrompts::dialogs() {
    static DialogPrompts prompts;
    return prompts;
}

}  // namespace varomel::app
