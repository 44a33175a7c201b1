#include "app/tools/FeedbackWindowController.h"

#include "app/kit/Dialogs.h"
#include "app/kit/OnScreen.h"
#include "app/tools/FeedbackModel.h"
#include "app/tools/FeedbackView.h"
#include "core/localization/L10n.h"

#include <QDialog>
#include <QLayout>
#include <QPointer>
#include <QScopedValueRollback>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace varomel::app::FeedbackWindowController {

namespace {

QPointer<QDialog>& shared() {
    static QPointer<QDialog> window;
    return window;
}

// Escape, Cancel and the close button all end in reject(): a report written and not sent yet is
// only thrown away once the user says so.
class FeedbackWindow : public QDialog {
public:
    explicit FeedbackWindow(Dialogs dialogs)
        : QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), dialogs_(std::move(dialogs)) {}
    FeedbackModel* form = nullptr;

    void reject() override {
        if (discarding_ || !form || form->isEmpty() || form->isSending() || form->sent()) return QDialog::reject();
        if (asking_) return;
        const QScopedValueRollback rejecting(rejecting_, true);
        asking_ = true;
        QPointer<FeedbackWindow> self(this);
        dialogs_.confirm(
            L("Discard this report?"), L("It hasn’t been sent. What you wrote and the images you added will be lost."),
            L("Discard"),
            [self](bool discard) {
                if (!self) return;
                self->asking_ = false;
                if (!discard) return;
                self->discarding_ = true;
                // An answer given at once (the self-test's) is still inside this reject().
                if (!self->rejecting_) self->close();
            },
            this);
        if (discarding_) QDialog::reject();
    }

private:
    Dialogs dialogs_;
    bool asking_ = false;
    bool discarding_ = false;
    bool rejecting_ = false;
};

void centre(QDialog* window) {
    window->adjustSize();
    // Its width is fixed: its wrapped texts decide how high it must be.
    if (QLayout* layout = window->layout(); layout && layout->hasHeightForWidth()) {
        const int room = OnScreen::room(window).height();
        window->setMinimumHeight(std::min(layout->totalMinimumHeightForWidth(window->width()), room));
        window->resize(window->width(), std::min(layout->totalHeightForWidth(window->width()), room));
    }
    OnScreen::centre(window);
}

}  // namespace

System System::defaults() {
    return {FeedbackModel::defaultServices().transport, Dialogs(), nullptr};
}

void show(FeedbackReport::Kind kind, const System& system) {
    if (!system.settings) throw std::invalid_argument("The feedback window was opened without the application's settings");
    if (QDialog* open = shared()) {
        if (auto* form = model(); form && form->isEmpty()) form->setKind(kind);
        open->show();
        open->raise();
        open->activateWindow();
        return;
    }
    // The window owns its form: closing it (the close button, Escape, Cancel, Close) deletes both.
    auto* window = new FeedbackWindow(system.dialogs);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QString::fromStdString(L("Send Feedback")));
    window->setModal(false);
    auto services = FeedbackModel::defaultServices();
    services.transport = system.transport;
    auto* form = new FeedbackModel(kind, system.settings, std::move(services), window);
    form->setObjectName(QStringLiteral("feedbackModel"));
    window->form = form;
    QPointer<QDialog> weak(window);
    form->close = [weak] {
        if (weak) weak->close();
    };
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    // 520 wide, as high as its content, or as the screen where that is lower: the description
    // gives way.
    layout->setSizeConstraint(QLayout::SetMinAndMaxSize);
    layout->addWidget(new FeedbackView(form, window));
    shared() = window;
    centre(window);
    window->show();
    window->raise();
    window->activateWindow();
}

QDialog* window() { return shared(); }

FeedbackModel* model() {
    QDialog* open = shared();
    return open ? open->findChild<FeedbackModel*>(QStringLiteral("feedbackModel"), Qt::FindDirectChildrenOnly) : nullptr;
}

}  // namespace varomel::app::FeedbackWindowController
