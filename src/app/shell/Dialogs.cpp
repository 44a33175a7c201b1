/*
 * Builds plain-text message boxes and asks yes-or-no questions. confirm() either answers from the
 * automation's queue or shows a box from makeAlert, whose texts go through inInterfaceDirection
 * first.
 */
#include "app/shell/Dialogs.h"

#include "core/localization/L10n.h"
#include "core/paths/DisplayText.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <memory>

namespace varomel::app::Dialogs {

// Text direction is settled per line from its first strong character, so each line needs its own
// invisible mark: "a\nb" becomes mark, a, newline, mark, b.
std::string inInterfaceDirection(const std::string& text) {
    const std::string mark = DisplayText::interfaceIsRightToLeft() ? "\u200F" : "\u200E";
    std::string out = mark;
    for (char c : text) {
        out += c;
        if (c == '\n') out += mark;
    }
    return out;
}

// The box comes without buttons and unshown; without a parent, the caller has to delete it.
QMessageBox* makeAlert(const std::string& headline, const std::string& body, QWidget* parent) {
    auto* box = new QMessageBox(parent);
    box->setIcon(QMessageBox::Warning);
    box->setWindowModality(Qt::ApplicationModal);
    box->setTextFormat(Qt::PlainText);
    box->setText(QString::fromStdString(inInterfaceDirection(headline)));
    box->setInformativeText(QString::fromStdString(inInterfaceDirection(body)));
    // QMessageBox guesses the format of its informative text on its own; pin it to plain text.
    if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    return box;
}

bool confirm(const std::string& title, const std::string& message, const std::string& okTitle) {
    // No box is made on this path; an empty queue means yes.
    if (automation) {
        automation->alerts.push_back(title);
        if (automation->confirmResponses.empty()) return true;
        bool answer = automation->confirmResponses.front();
        automation->confirmResponses.pop_front();
        return answer;
    }
    std::unique_ptr<QMessageBox> box(makeAlert(title, message));
    auto* ok = box->addButton(QString::fromStdString(okTitle), QMessageBox::AcceptRole);
    box->addButton(QString::fromStdString(L("Cancel")), QMessageBox::RejectRole);
    box->setDefaultButton(ok);
    box->exec();
    // Escape or closing the box counts as no.
    return box->clickedButton() == ok;
}

}  // namespace varomel::app::Dialogs
