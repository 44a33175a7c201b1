#include "app/jobs/OperationRunner.h"

#include "app/errors/ErrorPresenter.h"
#include "app/jobs/FileUndoCenter.h"
#include "app/jobs/Jobs.h"
#include "app/kit/AlertDialog.h"
#include "app/kit/BackgroundPool.h"
#include "app/kit/OnScreen.h"
#include "app/kit/QuestionBridge.h"
#include "core/localization/DisplayText.h"
#include "core/localization/L10n.h"
#include "core/operations/TransferEngine.h"
#include "core/operations/TrashOperation.h"

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace varomel::app {

namespace {

// Puts a worker's conflict to the user through the conflict dialog and waits for the answer. Only
// one conflict dialog shows at a time, whichever operation asks: a worker waits for the bridge's
// turn before it asks. A cancelled operation or a quitting application answers Cancel.
// Whether more conflicts may come after this one in the order: items after it, the items of a
// folder being merged (a conflict met inside one), or those of the folder a merge would open.
// Only then does an answer for all remaining conflicts mean anything.
bool othersMayFollow(const std::vector<Path>& sources, const NameConflict& conflict) {
    if (conflict.canMerge) return true;
    const auto at = std::find(sources.begin(), sources.end(), conflict.source);
    return at == sources.end() || at + 1 != sources.end();
}

ConflictAsker conflictAsker(const OperationServices& services, const TransferOrder& order,
                            std::shared_ptr<CancellationToken> token) {
    if (!services.questions)
        return [](const NameConflict&) { return ConflictDecision(ConflictChoice::skip); };
    return [bridge = services.questions, dialogs = services.dialogs, action = order.action, sources = order.sources,
            token](const NameConflict& conflict) {
        const ConflictDecision cancel(ConflictChoice::cancel);
        if (!bridge->takeTurn(*token)) return cancel;
        const bool forAll = othersMayFollow(sources, conflict);
        auto answer = bridge->ask<ConflictDecision>(
            [dialogs, conflict, action, forAll](QuestionBridge::Reply<ConflictDecision> reply) -> QWidget* {
                QWidget* shown = dialogs.resolveConflict(conflict, action, std::move(reply));
                auto* alert = qobject_cast<AlertDialog*>(shown);
                if (!forAll && alert && alert->suppression()) {
                    // Unticked and out of sight: the answer then holds for this conflict alone.
                    alert->suppression()->setChecked(false);
                    alert->suppression()->hide();
                }
                return shown;
            },
            cancel, token.get());
        bridge->giveTurn();
        return answer;
    };
}

std::string parentPath(const std::vector<Path>& items) {
    return items.empty() ? std::string() : DisplayText::displayPath(items.front().parent_path().native());
}


// The panel has no close button, but the window manager may offer one (or its key) all the same.
// An operation never runs on without its panel: closed by the user, it is Cancel, and the panel
// stays, "Cancelling…", until the work has returned. Closed along with every other window on the
// way to quitting, which asks about running operations next, it comes back at once, in case the
// user keeps them. Only the runner's end closes it for good.
class PanelStays : public QObject {
public:
    PanelStays(ProgressPanel* panel, const OperationRunner* runner) : QObject(panel), panel_(panel), runner_(runner) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != panel_ || event->type() != QEvent::Close || ended()) return false;
        if (event->spontaneous()) {
            event->ignore();
            panel_->cancelPressed();
            return true;
        }
        QTimer::singleShot(0, panel_, [this] {
            if (!ended()) panel_->QWidget::show();
        });
        return false;
    }

private:
    bool ended() const { return !runner_ || runner_->isFinished(); }
    ProgressPanel* panel_;
    QPointer<const OperationRunner> runner_;
};

}  // namespace

OperationRunner::OperationRunner(const OperationServices& services, std::string title, std::string verb,
                                 std::string detail, QWidget* window)
    : services_(services),
      title_(std::move(title)),
      verb_(std::move(verb)),
      detail_(std::move(detail)),
      parentWindow_(window) {}

Job* OperationRunner::run(const OperationServices& services, std::string title, std::string verb, std::string detail,
                          QWidget* window, Work work) {
    auto* runner = new OperationRunner(services, std::move(title), std::move(verb), std::move(detail), window);
    return runner->start(std::move(work), {});
}

OperationRunner* OperationRunner::of(const Job* job) {
    return job ? job->findChild<OperationRunner*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

std::string OperationRunner::transferTitle(TransferAction action, const std::vector<Path>& sources) {
    if (sources.size() == 1) {
        auto name = DisplayText::visibleName(lastPathComponent(sources.front().native()));
        switch (action) {
        case TransferAction::copy: return L("Copying “%@”", name);
        case TransferAction::move: return L("Moving “%@”", name);
        case TransferAction::rename: return L("Renaming “%@”", name);
        }
    }
    auto count = static_cast<long long>(sources.size());
    switch (action) {
    case TransferAction::copy: return L("Copying %lld items", count);
    case TransferAction::move: return L("Moving %lld items", count);
    case TransferAction::rename: break;
    }
    return L("Renaming %lld items", count);
}

std::string OperationRunner::transferDetail(const std::vector<Path>& sources, const Path& destination) {
    return L("From: %@\nTo: %@", parentPath(sources), DisplayText::displayPath(destination.native()));
}

Job* OperationRunner::transfer(const OperationServices& services, TransferOrder order, QWidget* window) {
    auto* runner = new OperationRunner(services, transferTitle(order.action, order.sources),
                                       Transfers::verb(order.action), transferDetail(order.sources, order.destination),
                                       window);
    runner->undoName_ = std::move(order.undoName);
    OperationContext context;
    context.askConflict = conflictAsker(services, order, context.cancellation);
    if (services.replacedItemDisposer) context.trash = services.replacedItemDisposer;
    return runner->start(
        [order = std::move(order)](const OperationContext& context) { return TransferEngine(order, context).run(); },
        std::move(context));
}

Job* OperationRunner::trash(const OperationServices& services, std::vector<Path> urls, QWidget* window) {
    auto detail = urls.empty() ? std::string() : L("From: %@", parentPath(urls));
    auto* runner = new OperationRunner(services, L("Moving %lld items to the Trash", static_cast<long long>(urls.size())),
                                       L("Moving to the Trash"), std::move(detail), window);
    runner->undoName_ = L("Move to Trash");
    return runner->start([urls = std::move(urls)](const OperationContext& context) { return TrashOperation::run(urls, context); },
                         {});
}

Job* OperationRunner::start(Work work, OperationContext context) {
    if (services_.fileSystem) context.fileSystem = services_.fileSystem;
    job_ = services_.jobs->start({.title = title_, .context = std::move(context), .refreshInterval = refreshInterval},
                                std::move(work));
    // The runner goes with its job, and is the first to hear of its end: the panel closes and the
    // undo entry is there before anyone the job was handed to looks; the alert comes after them.
    setParent(job_);
    connect(job_, &Job::ended, this, [this](const OperationReport& report) { finish(report); });
    connect(job_, &Job::finished, this, [this](bool quitting) {
        if (!quitting) ErrorPresenter::presentReport(services_.dialogs, job_->report(), verb_, parentWindow_.data());
    });
    connect(job_, &Job::progressed, this, [this] {
        if (panel_) panel_->show(job_->progress());
    });
    QTimer::singleShot(panelDelay, this, [this] {
        if (!finished_) showPanel();
    });
    return job_;
}

void OperationRunner::cancel() { job_->cancel(); }

void OperationRunner::showPanel() {
    QWidget* parent = parentWindow_ && parentWindow_->isVisible() ? parentWindow_->window() : nullptr;
    panel_ = new ProgressPanel(title_, detail_, [this] { cancel(); }, parent);
    panel_->installEventFilter(new PanelStays(panel_, this));
    panel_->adjustSize();
    if (parent) {
        QRect frame = parent->frameGeometry();
        panel_->move(frame.center().x() - panel_->width() / 2, frame.top() + 80);
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->availableGeometry();
        panel_->move(area.center().x() - panel_->width() / 2, area.center().y() - panel_->height() / 2);
    }
    OnScreen::keepWhenShown(panel_);
    panel_->show(job_->progress());
    panel_->show();
    panel_->raise();
    // A question asked before the panel came stays above it: the panel never hides what is asked.
    if (QWidget* question = QApplication::activeModalWidget()) question->raise();
}

void OperationRunner::finish(const OperationReport& report) {
    finished_ = true;
    if (panel_) {
        panel_->close();
        panel_->deleteLater();
        panel_ = nullptr;
    }
    if (services_.undo) services_.undo->record(UndoRecord{undoName_.value_or(verb_), report.undoChanges}, services_.undoTag);
}

}  // namespace varomel::app
