#include "app/settings/LanguageChange.h"
#include "app/commands/Commands.h"

#include "app/commands/CommandRouter.h"
#include "app/kit/Dialogs.h"
#include "app/platform/Programs.h"
#include "core/localization/L10n.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace varomel::app {

namespace {

// Whether it started makes no difference: this instance ends either way, and the next launch
// reads the stored language.
void startDetached(const QString& program) {
    std::string ignored;
    Programs::startDetached(Path(QFile::encodeName(program).toStdString()), {}, ignored);
}

}  // namespace

LanguageChange::LanguageChange(CommandRouter& router, UnsavedWorkCheck check, Launcher launcher, QObject* parent)
    : QObject(parent),
      router_(router),
      unsavedWorkCheck_(std::move(check)),
      launcher_(launcher ? std::move(launcher) : Launcher(startDetached)) {}

void LanguageChange::offerRestart(QWidget* window, std::function<void()> cancelled) {
    auto* box = Dialogs::makeAlert(L("Restart Varomel now to use the new language?"),
                                   L("Open windows and tabs are restored after the restart."), window);
    box->setIcon(QMessageBox::Question);
    auto* restart = box->addButton(QString::fromStdString(L("Restart Now")), QMessageBox::AcceptRole);
    // Keeping the new language for the next start is a choice of its own; Escape, which a stray
    // key in the settings may well be followed by, takes the change back.
    auto* later = box->addButton(QString::fromStdString(L("Later")), QMessageBox::ActionRole);
    auto* cancel = box->addButton(QString::fromStdString(L("Cancel")), QMessageBox::RejectRole);
    box->setDefaultButton(restart);
    box->setEscapeButton(cancel);
    QPointer<LanguageChange> self(this);
    Dialogs::show(box, [self, box, restart, later, cancelled = std::move(cancelled)](int) {
        if (box->clickedButton() == restart) {
            if (self) self->relaunch();
        } else if (box->clickedButton() != later && cancelled) {
            cancelled();
        }
    });
}

void LanguageChange::relaunch() {
    // Unsaved editors are asked before anything else happens: nothing is saved or started until
    // they all agree.
    QPointer<LanguageChange> self(this);
    const auto go = [self](bool agreed) {
        if (!self || !agreed) return;
        self->restartWaiting_ = true;
        // Once the event that answered is over, not from inside it.
        QTimer::singleShot(0, self, [self] { self->router_.dispatch(Commands::terminate); });
    };
    if (unsavedWorkCheck_) unsavedWorkCheck_(go);
    else go(true);
}

void LanguageChange::applicationEnding(const std::function<void()>& keep) {
    if (!restartWaiting_) return;
    restartWaiting_ = false;
    if (keep) keep();
    launcher_(QFile::decodeName(QByteArray::fromStdString(Programs::runningExecutable().native())));
}

void LanguageChange::quitDeclined() { restartWaiting_ = false; }

}  // namespace varomel::app
