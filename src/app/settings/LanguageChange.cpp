#include "app/settings/LanguageChange.h"
#include "app/commands/Commands.h"

#include "app/commands/CommandRouter.h"
#include "app/kit/Dialogs.h"
#include "app/platform/Programs.h"
#include "core/localization/L10n.h"
#include "core/settings/Preferences.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QFile>
#include <QPushButton>
#include <QTimer>

namespace varomel::app::LanguageChange {

namespace {

UnsavedWorkCheck& unsavedWorkCheck() {
    static UnsavedWorkCheck check;
    return check;
}

Launcher& launcher() {
    static Launcher l;
    return l;
}

// Whether it started makes no difference: this instance ends either way, and the next launch
// reads the stored language.
void startDetached(const QString& program) {
    std::string ignored;
    Programs::startDetached(Path(QFile::encodeName(program).toStdString()), {}, ignored);
}

// Set between the editors' agreement and the end of the quit path.
bool& restartWaiting() {
    static bool waiting = false;
    return waiting;
}

}  // namespace

void setLauncher(Launcher l) { launcher() = std::move(l); }
void setUnsavedWorkCheck(UnsavedWorkCheck check) { unsavedWorkCheck() = std::move(check); }

void offerRestart(QWidget* window) {
    auto* box = Dialogs::makeAlert(L("Restart Varomel now to use the new language?"),
                                   L("Open windows and tabs are restored after the restart."), window);
    box->setIcon(QMessageBox::Question);
    auto* restart = box->addButton(QString::fromStdString(L("Restart Now")), QMessageBox::AcceptRole);
    box->addButton(QString::fromStdString(L("Later")), QMessageBox::RejectRole);
    box->setDefaultButton(restart);
    Dialogs::show(box, [box, restart](int) {
        if (box->clickedButton() == restart) relaunch();
    });
}

void relaunch() {
    // Unsaved editors are asked before anything else happens: nothing is saved or started until
    // they all agree.
    const auto& check = unsavedWorkCheck();
    const auto go = [](bool agreed) {
        if (!agreed) return;
        restartWaiting() = true;
        // Once the event that answered is over, not from inside it.
        QTimer::singleShot(0, QCoreApplication::instance(),
                           [] { CommandRouter::instance().dispatch(Commands::terminate); });
    };
    if (check) check(go);
    else go(true);
}

void applicationEnding(const std::function<void()>& saveSession) {
    if (!restartWaiting()) return;
    restartWaiting() = false;
    if (saveSession) saveSession();
    Preferences::store().sync();
    const QString program = QFile::decodeName(QByteArray::fromStdString(Programs::runningExecutable().native()));
    (launcher() ? launcher() : startDetached)(program);
}

void quitDeclined() { restartWaiting() = false; }

}  // namespace varomel::app::LanguageChange
