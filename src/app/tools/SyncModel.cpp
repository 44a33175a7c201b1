#include "app/tools/SyncModel.h"

#include "app/errors/ErrorPresenter.h"
#include "app/shell/BackgroundPool.h"
#include "core/localization/L10n.h"
#include "core/paths/DisplayText.h"
#include "core/settings/Preferences.h"

#include <nlohmann/json.hpp>

#include <QTimer>

#include <algorithm>
#include <thread>

namespace varomel::app {

using namespace FolderSync;

struct SyncModel::Job {
    std::shared_ptr<CancellationToken> token;
    std::thread thread;
    CompareResult compareResult;
    OperationReport report;
    bool finished = false;  // its completion has run
};

SyncModel::SyncModel(Path left, Path right, ToolWindowHost host, QObject* parent)
    : QObject(parent),
      left_(std::move(left)),
      right_(std::move(right)),
      host_(std::move(host)),
      options_(savedOptions()),
      status_(L("Press Compare to see what would change. Nothing is changed until you press Sync.")),
      progressTimer_(new QTimer(this)) {
    progressTimer_->setInterval(200);
    connect(progressTimer_, &QTimer::timeout, this, &SyncModel::showProgress);
}

SyncModel::~SyncModel() {
    for (auto& job : jobs_) {
        job->token->cancel();
        if (job->thread.joinable()) job->thread.join();
    }
}

// ---- Options

FolderSync::Options SyncModel::savedOptions() {
    auto data = Preferences::store().data(savedOptionsKey);
    if (!data) return {};
    try {
        return decodeOptions(std::string(data->begin(), data->end()));
    } catch (const nlohmann::json::exception&) {
        return {};
    }
}

void SyncModel::setSavedOptions(const FolderSync::Options& options) {
    try {
        auto text = encode(options);
        Preferences::store().setValue(savedOptionsKey, Data(text.begin(), text.end()));
    } catch (const nlohmann::json::exception&) {
        // Text that JSON cannot hold (bytes that are not UTF-8): the next window starts afresh.
        Preferences::store().remove(savedOptionsKey);
    }
}

void SyncModel::setOptions(const FolderSync::Options& options) {
    const Options previous = options_;
    options_ = options;
    if (options_.direction == Direction::bothWays) options_.trashOrphans = false;
    setSavedOptions(options_);
    Q_EMIT optionsChanged();
    if (options_ == previous) return;
    rows_.clear();
    compared_ = false;
    status_ = L("Options changed. Compare again.");
    Q_EMIT rowsChanged();
    Q_EMIT stateChanged();
}

// ---- Rows

void SyncModel::setIncluded(std::size_t row, bool included) {
    if (row >= rows_.size() || rows_[row].included == included) return;
    rows_[row].included = included;
    Q_EMIT inclusionChanged();
}

void SyncModel::setAll(bool included) {
    for (auto& row : rows_)
        if (!row.isConflict()) row.included = included;
    Q_EMIT inclusionChanged();
}

std::vector<Entry> SyncModel::included() const {
    std::vector<Entry> entries;
    for (const auto& row : rows_)
        if (row.included && !row.isConflict()) entries.push_back(row.entry);
    return entries;
}

bool SyncModel::hasIncluded() const {
    return std::any_of(rows_.begin(), rows_.end(), [](const SyncRow& r) { return r.included && !r.isConflict(); });
}

std::string SyncModel::summary() const {
    long long adds = 0, updates = 0, trash = 0, conflicts = 0;
    for (const auto& row : rows_) {
        const auto& action = row.entry.action;
        if (std::holds_alternative<ActionCase::Conflict>(action)) ++conflicts;
        if (!row.included) continue;
        if (std::holds_alternative<ActionCase::Add>(action)) ++adds;
        else if (std::holds_alternative<ActionCase::Update>(action)) ++updates;
        else if (std::holds_alternative<ActionCase::Trash>(action)) ++trash;
    }
    std::string text = L("%lld to add", adds) + ", " + L("%lld to update", updates);
    if (options_.trashOrphans || trash > 0) text += ", " + L("%lld to the Trash", trash);
    if (conflicts > 0) text += ", " + L("%lld conflicts (skipped)", conflicts);
    return text;
}

// ---- Jobs

void SyncModel::startJob(const std::shared_ptr<Job>& job, std::function<void(Job&)> work,
                         void (SyncModel::*finish)(const std::shared_ptr<Job>&)) {
    jobs_.push_back(job);
    job->thread = std::thread([this, job, work = std::move(work), finish] {
        work(*job);
        // The model waits for this thread before it goes, so `this` is alive here; a completion
        // still queued when the model is deleted goes with it.
        runOnThreadOf(this, [this, job, finish] { (this->*finish)(job); });
    });
}

void SyncModel::forget(const std::shared_ptr<Job>& job) {
    job->finished = true;
    if (job->thread.joinable()) job->thread.join();
    std::erase(jobs_, job);
}

void SyncModel::releaseWhenIdle() {
    released_ = true;
    deleteIfReleased();
}

void SyncModel::deleteIfReleased() {
    if (released_ && jobs_.empty()) deleteLater();
}

// ---- Compare

void SyncModel::compare() {
    cancel();
    rows_.clear();
    compared_ = false;
    comparing_ = true;
    status_ = L("Comparing…");
    token_ = std::make_shared<CancellationToken>();
    Q_EMIT rowsChanged();
    Q_EMIT stateChanged();

    auto job = std::make_shared<Job>();
    job->token = token_;
    startJob(job, [left = left_, right = right_, options = options_, context = host_.context()](Job& j) mutable {
        context.cancellation = j.token;
        try {
            j.compareResult = FolderSync::compare(left, right, options, context);
        } catch (const std::exception& e) {
            j.compareResult = {};
            j.compareResult.refusal = e.what();
        }
    }, &SyncModel::finishCompare);
}

void SyncModel::finishCompare(const std::shared_ptr<Job>& job) {
    if (job->finished) return;
    forget(job);
    if (job->token != token_) return deleteIfReleased();  // overtaken by a newer job

    comparing_ = false;
    const CompareResult& result = job->compareResult;
    if (result.cancelled) {
        status_ = L("Comparing stopped.");
    } else if (result.refusal) {
        status_ = *result.refusal;
    } else {
        rows_.clear();
        rows_.reserve(result.entries.size());
        for (const auto& entry : result.entries)
            rows_.push_back({entry, !std::holds_alternative<ActionCase::Conflict>(entry.action)});
        compared_ = true;
        status_ = result.entries.empty() ? L("The folders already match.") : L("Review the changes, then press Sync.");
        if (!result.unreadable.empty())
            status_ += " " + L("%lld folders couldn’t be read and were left out.",
                               static_cast<long long>(result.unreadable.size()));
        Q_EMIT rowsChanged();
    }
    Q_EMIT stateChanged();
    deleteIfReleased();
}

void SyncModel::cancel() {
    if (token_) token_->cancel();
    if (comparing_) {
        comparing_ = false;
        status_ = L("Comparing stopped.");
        Q_EMIT stateChanged();
    }
}

// ---- Sync

void SyncModel::sync() {
    auto entries = included();
    if (entries.empty() || isBusy()) return;
    running_ = true;
    status_ = L("Syncing…");
    progressText_.clear();
    token_ = std::make_shared<CancellationToken>();
    tracker_ = std::make_shared<OperationProgressTracker>();
    progressTimer_->start();
    Q_EMIT stateChanged();

    auto job = std::make_shared<Job>();
    job->token = token_;
    syncJob_ = job;
    OperationContext context = host_.context();
    context.cancellation = token_;
    context.progress = tracker_;
    startJob(job, [entries = std::move(entries), left = left_, right = right_, context](Job& j) {
        try {
            j.report = FolderSync::run(entries, left, right, context);
        } catch (const std::exception& e) {
            j.report.abortReason = e.what();
        }
    }, &SyncModel::finishSync);
}

std::string SyncModel::progressLine(const OperationProgress& progress) {
    std::string text = L("%lld of %lld", static_cast<long long>(progress.completedItems),
                         static_cast<long long>(progress.totalItems.value_or(0)));
    // Entry paths are names as the file system gives them: never shown raw.
    if (progress.currentPath) text += " — " + DisplayText::displayPath(*progress.currentPath);
    return text;
}

void SyncModel::showProgress() {
    if (!tracker_) return;
    progressText_ = progressLine(tracker_->snapshot());
    Q_EMIT stateChanged();
}

void SyncModel::finishSync(const std::shared_ptr<Job>& job) {
    if (job->finished) return;
    forget(job);
    if (syncJob_ == job) syncJob_.reset();

    progressTimer_->stop();
    running_ = false;
    progressText_.clear();
    const OperationReport& report = job->report;
    if (!report.undoChanges.empty()) host_.recordUndo(UndoRecord{L("Sync Folders"), report.undoChanges});
    host_.refreshPanes();

    std::string text = L("Done: %lld changed", static_cast<long long>(report.completed.size()));
    if (!report.failures.empty()) text += ", " + L("%lld not changed", static_cast<long long>(report.failures.size()));
    if (report.cancelled) text += " " + L("(stopped)");
    status_ = report.abortReason ? *report.abortReason : text + ". " + L("Compare again to check.");
    rows_.clear();
    compared_ = false;
    Q_EMIT rowsChanged();
    Q_EMIT stateChanged();

    // Quitting shows no report: nobody would see it go.
    if (!quitting_) ErrorPresenter::presentReport(host_.dialogs, report, L("Sync||operation"), window());
    deleteIfReleased();
}

bool SyncModel::stopAndWait() {
    auto job = syncJob_;
    if (!job) return false;
    job->token->cancel();
    if (job->thread.joinable()) job->thread.join();
    quitting_ = true;
    finishSync(job);
    return true;
}

}  // namespace varomel::app
