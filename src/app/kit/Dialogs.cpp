#include "app/kit/Dialogs.h"

#include "app/kit/AlertDialog.h"
#include "app/kit/DialogAnswerer.h"
#include "app/kit/OnScreen.h"
#include "core/localization/DisplayText.h"
#include "core/localization/L10n.h"

#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace varomel::app {

std::string Dialogs::Names::name(const std::string& name) const {
    return whole ? DisplayText::visibleName(name) : DisplayText::shortenedName(name);
}

std::string Dialogs::Names::path(const std::string& path) const {
    return whole ? DisplayText::displayPath(path) : DisplayText::shortenedPath(path);
}

std::string Dialogs::inInterfaceDirection(const std::string& text) {
    const std::string mark = DisplayText::interfaceIsRightToLeft() ? "\u200F" : "\u200E";
    std::string out = mark;
    // Right to left, a path that wrapped would show its halves in the wrong order.
    for (char c : DisplayText::interfaceIsRightToLeft() ? DisplayText::wholePaths(text) : text) {
        out += c;
        if (c == '\n') out += mark;
    }
    return out;
}

std::string Dialogs::withoutIsolation(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // U+2066…U+2069 are E2 81 A6…A9 in UTF-8.
        if (i + 2 < text.size() && text[i] == '\xE2' && text[i + 1] == '\x81' && text[i + 2] >= '\xA6' &&
            text[i + 2] <= '\xA9') {
            i += 2;
            continue;
        }
        out += text[i];
    }
    return out;
}

QMessageBox* Dialogs::makeAlert(const std::string& headline, const std::string& body, QWidget* parent) {
    auto* box = new QMessageBox(parent);
    box->setIcon(QMessageBox::Warning);
    box->setTextFormat(Qt::PlainText);
    box->setText(QString::fromStdString(inInterfaceDirection(headline)));
    box->setInformativeText(QString::fromStdString(inInterfaceDirection(body)));
    // QMessageBox guesses the format of its informative text on its own; pin it to plain text.
    if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        informative->setTextFormat(Qt::PlainText);
        // The box guesses a narrow width for wrapped text and breaks even a short line before its
        // last word ("Skipped:" above "2."): its lines get room up to a width any screen holds.
        // The label measures its own unwrapped lines, as it lays them out.
        const bool wraps = informative->wordWrap();
        informative->setWordWrap(false);
        const int unwrapped = informative->sizeHint().width();
        informative->setWordWrap(wraps);
        informative->setMinimumWidth(std::min(unwrapped, 400));
    }
    return box;
}

void Dialogs::show(QDialog* dialog, std::function<void(int result)> finished) {
    // Not open(): that makes a dialog modal to its parent window only, and these alerts stop the
    // whole application until answered. Nor a nested event loop: the caller goes on at once.
    dialog->setWindowModality(Qt::ApplicationModal);
    // Whole on the screen, its title bar within reach, once the window manager has framed it.
    OnScreen::keepWhenShown(dialog);
    OnScreen::keepWhenGrown(dialog);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, finished = std::move(finished)](int result) {
        dialog->deleteLater();
        if (finished) finished(result);
    });
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void Dialogs::confirm(const std::string& title, const std::string& message, const std::string& okTitle,
                      std::function<void(bool)> done, QWidget* window) const {
    if (answerer_) return done(answerer_->confirm(title));
    auto* box = makeAlert(title, message, window);
    auto* ok = box->addButton(QString::fromStdString(okTitle), QMessageBox::AcceptRole);
    box->addButton(QString::fromStdString(L("Cancel")), QMessageBox::RejectRole);
    box->setDefaultButton(ok);
    show(box, [box, ok, done = std::move(done)](int) { done(box->clickedButton() == ok); });
}

namespace {

// Under an alert's texts: a button that shows every problem in a list of its own, which scrolls and
// can be selected, and one that copies the whole alert, every problem included.
QWidget* detailsArea(const std::string& headline, const std::string& body, const std::string& details) {
    auto* area = new QWidget;
    auto* stack = new QVBoxLayout(area);
    stack->setContentsMargins(0, 0, 0, 0);
    auto* list = new QPlainTextEdit;
    list->setObjectName(QStringLiteral("details"));
    list->setReadOnly(true);
    list->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    list->setPlainText(QString::fromStdString(Dialogs::inInterfaceDirection(details)));
    list->setMinimumHeight(list->fontMetrics().lineSpacing() * 8);
    list->setVisible(false);
    auto* row = new QHBoxLayout;
    auto* show = new QPushButton(QString::fromStdString(L("Show All Problems")));
    show->setObjectName(QStringLiteral("showDetails"));
    show->setCheckable(true);
    auto* copy = new QPushButton(QString::fromStdString(L("Copy Report")));
    copy->setObjectName(QStringLiteral("copyReport"));
    for (auto* button : {show, copy}) {
        button->setAutoDefault(false);
        row->addWidget(button);
    }
    row->addStretch(1);
    stack->addLayout(row);
    stack->addWidget(list);
    QObject::connect(show, &QPushButton::toggled, list, [list](bool on) {
        list->setVisible(on);
        if (QWidget* dialog = list->window()) dialog->adjustSize();
    });
    const QString whole = QString::fromStdString(headline + "\n\n" + body + "\n\n" + details);
    QObject::connect(copy, &QPushButton::clicked, area, [whole] { QGuiApplication::clipboard()->setText(whole); });
    return area;
}

}  // namespace

void Dialogs::alert(const std::string& headline, const std::string& body, std::function<void()> done,
                    QWidget* window, const std::string& details) const {
    if (answerer_) {
        answerer_->alert(headline, details.empty() ? body : body + "\n\n" + details);
        if (done) done();
        return;
    }
    if (!details.empty()) {
        auto* dialog = new AlertDialog(headline, body, {L("OK")}, window);
        dialog->setAccessory(detailsArea(headline, body, details));
        show(dialog, [done = std::move(done)](int) {
            if (done) done();
        });
        return;
    }
    auto* box = makeAlert(headline, body, window);
    box->setDefaultButton(box->addButton(QString::fromStdString(L("OK")), QMessageBox::AcceptRole));
    show(box, [done = std::move(done)](int) {
        if (done) done();
    });
}

void Dialogs::askText(const std::string& title, const std::string& label, const std::string& okTitle,
                      std::function<void(std::optional<std::string>)> done, QWidget* window) const {
    // The same prompt as every other: its look, its button order and its field.
    askText(title, label, std::string(), okTitle, false, std::move(done), window);
}

}  // namespace varomel::app
