#include "app/settings/LanguageChange.h"

#include "app/shell/CommandRouter.h"
#include "app/shell/Dialogs.h"
#include "core/localization/L10n.h"
#include "core/settings/Preferences.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

namespace varomel::app::LanguageChange {

namespace {

Launcher& launcher() {
    static Launcher l;
    return l;
}

// Whether it started makes no difference: this instance quits either way, and the next launch
// reads the stored language.
void startDetached(const QString& program) { QProcess::startDetached(program, {}); }

}  // namespace

void setLauncher(Launcher l) { launcher() = std::move(l); }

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
    Preferences::store().sync();
    // applicationFilePath() is the running executable itself (/proc/self/exe), not argv[0],
    // so a relative start or a changed PATH cannot pick another program.
    const QString program = QCoreApplication::applicationFilePath();
    (launcher() ? launcher() : startDetached)(program);
    QTimer::singleShot(0, QCoreApplication::instance(),
                       [] { CommandRouter::instance().dispatch(QStringLiteral("terminate:")); });
}

}  // namespace varomel::app::LanguageChange
