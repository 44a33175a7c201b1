#include "app/tools/BatchRenameModel.h"

#include "app/kit/BackgroundPool.h"
#include "core/localization/DisplayText.h"
#include "core/localization/L10n.h"

#include <QCoreApplication>
#include <QPointer>

#include <chrono>

namespace varomel::app {

BatchRenameModel::BatchRenameModel(std::vector<Path> urls, Path folder, ToolWindowHost host, QObject* parent)
    : QObject(parent), urls_(std::move(urls)), folder_(std::move(folder)), host_(std::move(host)) {
    // The window opens with its preview whatever the size of the batch.
    recomputeNow();
}

void BatchRenameModel::setRule(const BatchRenameRule& rule) {
    rule_ = rule;
    Q_EMIT ruleChanged();
    recompute();
}

void BatchRenameModel::recompute() {
    if (urls_.size() <= plannedAtOnce) return recomputeNow();
    ++generation_;
    if (planning_) {
        planAgain_ = true;
        return;
    }
    planInBackground();
}

void BatchRenameModel::recomputeNow() {
    ++generation_;
    show(BatchRename::plan(urls_, rule_, std::chrono::system_clock::now()));
}

void BatchRenameModel::planInBackground() {
    planning_ = true;
    planAgain_ = false;
    QPointer<BatchRenameModel> self(this);
    runInBackground([self, urls = urls_, rule = rule_, generation = generation_] {
        auto rows = BatchRename::plan(urls, rule, std::chrono::system_clock::now());
        runOnThreadOf(qApp, [self, generation, rows = std::move(rows)]() mutable {
            if (!self) return;
            self->planning_ = false;
            // Only the newest rule's plan is shown; a newer one is made now if the rule changed.
            if (generation == self->generation_) self->show(std::move(rows));
            else if (self->planAgain_) self->planInBackground();
        });
    });
}

void BatchRenameModel::show(std::vector<BatchRenameEntry> rows) {
    rows_ = std::move(rows);
    problemCount_ = 0;
    changeCount_ = 0;
    for (const auto& row : rows_) {
        if (row.isProblem()) ++problemCount_;
        else if (std::holds_alternative<BatchRenameEntry::Ok>(row.status)) ++changeCount_;
    }
    Q_EMIT rowsChanged();
}

std::string BatchRenameModel::summary() const {
    if (problemCount_ > 0) return L("%lld problem(s) must be fixed before renaming.", problemCount_);
    return L("%lld of %lld items will be renamed.", changeCount_, static_cast<long long>(rows_.size()));
}

void BatchRenameModel::apply() {
    // A second Return while the first run goes must not start the same plan again: its renames
    // would fail against the first run's results and add a second undo entry.
    if (running_) return;
    recomputeNow();
    if (problemCount_ > 0 || changeCount_ == 0) return;

    running_ = true;
    Q_EMIT runningChanged();
    Job* job = OperationRunner::run(
        host_.services(), L("Renaming %lld items", changeCount_), L("Batch rename"),
        L("In: %@", DisplayText::displayPath(folder_.native())), window(),
        [entries = rows_](const OperationContext& context) { return BatchRename::apply(entries, context); });
    connect(job, &Job::ended, this, [this](const OperationReport& report) {
        running_ = false;
        Q_EMIT runningChanged();
        onFinish(report);
    });
}

}  // namespace varomel::app
