#include "app/tools/FeedbackWindowController.h"

#include "app/kit/Dialogs.h"
#include "app/tools/FeedbackModel.h"
#include "app/tools/FeedbackView.h"
#include "core/localization/L10n.h"
#include "core/server/HTTPServerTransport.h"

#include <QDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScreen>
#include <QVBoxLayout>

namespace varomel::app::FeedbackWindowController {

namespace {

QPointer<QDialog>& shared() {
    static QPointer<QDialog> window;
    return window;
}

std::shared_ptr<ServerTransport>& currentTransport() {
    static std::shared_ptr<ServerTransport> transport;
    return transport;
}

Dialogs& currentDialogs() {
    static Dialogs dialogs;
    return dialogs;
}

// Escape, Cancel and the close button all end in reject(): a report written and not sent yet is
// only thrown away once the user says so.
class FeedbackWindow : public QDialog {
public:
    FeedbackWindow() : QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {}
    FeedbackModel* form = nullptr;

    void reject() override {
        if (discarding_ || !form || form->isEmpty() || form->isSending() || form->sent()) return QDialog::reject();
        if (asking_) return;
        const QScopedValueRollback rejecting(rejecting_, true);
        asking_ = true;
        QPointer<FeedbackWindow> self(this);
        currentDialogs().confirm(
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
    bool asking_ = false;
    bool discarding_ = false;
    bool rejecting_ = false;
};

void centre(QDialog* window) {
    window->adjustSize();
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

}  // namespace

void show(FeedbackReport::Kind kind) {
    if (QDialog* open = shared()) {
        if (auto* form = model(); form && form->isEmpty()) form->setKind(kind);
        open->show();
        open->raise();
        open->activateWindow();
        return;
    }
    // The window owns its form: closing it (the close button, Escape, Cancel, Close) deletes both.
    auto* window = new FeedbackWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QString::fromStdString(L("Send Feedback")));
    window->setModal(false);
    auto* form = new FeedbackModel(kind, FeedbackModel::defaultServices(), window);
    form->setObjectName(QStringLiteral("feedbackModel"));
    window->form = form;
    QPointer<QDialog> weak(window);
    form->close = [weak] {
        if (weak) weak->close();
    };
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);  // 520 wide, as high as its content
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

std::shared_ptr<ServerTransport> transport() {
    auto& current = currentTransport();
    if (!current) current = std::make_shared<HTTPServerTransport>(HTTPServerTransport::feedback());
    return current;
}

void setTransport(std::shared_ptr<ServerTransport> transport) { currentTransport() = std::move(transport); }

void setDialogs(const Dialogs& dialogs) { currentDialogs() = dialogs; }

}  // namespace varomel::app::FeedbackWindowController
