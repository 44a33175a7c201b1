/*
 * Compares two folders, keeps the differences as rows that can be switched on and off, and carries
 * out the ones left on. compare() and sync() each run as a job through startJob(), and their ends
 * come back in finishCompare() and finishSync(). The rows hold only for the options and folders
 * they were compared with, so changed options and a finished sync both empty them, and another
 * comparison has to follow. A model released while jobs are listed deletes itself when the last
 * one has ended.
 */
#include "app/tools/SyncModel.h"

#include "app/errors/ErrorPresenter.h"
#include "app/jobs/Jobs.h"
#include "core/localization/DisplayText.h"
#include "core/localization/L10n.h"
#include "core/model/FileOperationError.h"
#include "core/settings/Preferences.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace varomel::app {

using namespace FolderSync;

// options_ is read through host_, so host_ has to be initialised before it, which the order of the
// members in the class decides. The body uses left_ and right_ because the parameters have been
// moved from.
SyncModel::SyncModel(Path left, Path right, ToolWindowHost host, QObject* parent)
    : QObject(parent),
      left_(std::move(left)),
      right_(std::move(right)),
      host_(std::move(host)),
      options_(savedOptions(*host_.settings)),
      status_(L("Press Compare to see what would change. Nothing is changed until you press Sync.")) {
    // Two roots that cannot be synced are said at once, rather than only when Compare is pressed.
    if (auto refusal = FolderSync::rootsRefusal(left_, right_)) {
        status_ = *refusal;
        rootsRefused_ = true;
    }
}

// Cancels and waits for each job still listed, so destroying the model can block until they end.
// releaseWhenIdle() goes without that wait. A job that is already deleted has left a null pointer
// behind.
SyncModel::~SyncModel() {
    for (auto& job : jobs_) {
        if (!job) continue;
        job->cancel();
        job->wait();
    }
}

// ---- Options

FolderSync::Options SyncModel::savedOptions(const Settings& settings) {
    auto data = settings.store().data(savedOptionsKey);
    if (!data) return {};
    // Saved text that is not valid JSON, or not of the form decodeOptions() expects, gives the
    // default options rather than an error.
    try {
        return decodeOptions(std::string(data->begin(), data->end()));
    } catch (const nlohmann::json::exception&) {
        return {};
    }
}

void SyncModel::setSavedOptions(Settings& settings, const FolderSync::Options& options) {
    try {
        auto text = encode(options);
        settings.store().setValue(savedOptionsKey, Data(text.begin(), text.end()));
    } catch (const nlohmann::json::exception&) {
        // Text that JSON cannot hold (bytes that are not UTF-8): the next window starts afresh.
        settings.store().remove(savedOptionsKey);
    }
}

void SyncModel::setOptions(const FolderSync::Options& options) {
    const Options previous = options_;
    options_ = options;
    // Both ways is not combined with trashing orphans. The flag is cleared before the options are
    // saved and announced, so settings and listeners get the corrected value.
    if (options_.direction == Direction::bothWays) options_.trashOrphans = false;
    setSavedOptions(*host_.settings, options_);
    Q_EMIT optionsChanged();
    // The comparison uses the corrected options. Asking for orphans to be trashed while already
    // syncing both ways thus changes nothing and keeps the rows, yet optionsChanged has gone out,
    // so a switch just ticked can be set back.
    if (options_ == previous) return;
    rows_.clear();
    compared_ = false;
    status_ = L("Options changed. Compare again.");
    Q_EMIT rowsChanged();
    Q_EMIT stateChanged();
}

// ---- Rows

void SyncModel::setIncluded(std::size_t row, bool included) {
    // Only the range and a real change are checked here. A conflict that gets marked is still
    // passed over by included() and hasIncluded().
    if (row >= rows_.size() || rows_[row].included == included) return;
    rows_[row].included = included;
    Q_EMIT inclusionChanged();
}

void SyncModel::setAll(bool included) {
    for (auto& row : rows_)
        if (!row.isConflict()) row.included = included;
    Q_EMIT inclusionChanged();
}

// Hands out copies, which sync() can give to its job while the rows themselves are cleared or
// changed.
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
        // Conflicts are counted before the test for inclusion, as they normally start switched
        // off. Three additions with one switched off and one conflict count as 2 to add, 0 to
        // update and 1 conflict.
        if (std::holds_alternative<ActionCase::Conflict>(action)) ++conflicts;
        if (!row.included) continue;
        if (std::holds_alternative<ActionCase::Add>(action)) ++adds;
        else if (std::holds_alternative<ActionCase::Update>(action)) ++updates;
        else if (std::holds_alternative<ActionCase::Trash>(action)) ++trash;
    }
    std::vector<std::string> parts{L("%lld to add", adds), L("%lld to update", updates)};
    if (options_.trashOrphans || trash > 0) parts.push_back(L("%lld to the Trash", trash));
    if (conflicts > 0) parts.push_back(L("%lld conflicts (skipped)", conflicts));
    return L10n::listed(parts);
}

// ---- Jobs

Job* SyncModel::startJob(Job::Setup setup, Job::Work work, JobEnd end) {
    // Each job takes the next number, and its end compares that with the latest one. If job 4 is
    // followed by job 5, the end of 4 is told it was overtaken, whereas 5 is not.
    const auto number = ++lastJob_;
    Job* job = host_.jobs->start(std::move(setup), std::move(work));
    // A job that outlives its model ends with nobody to tell.
    connect(job, &Job::ended, this, [this, number, end = std::move(end)](const OperationReport& report, bool quitting) {
        // Finished and deleted jobs leave the list before the end function runs, because that
        // function calls deleteIfReleased(), which acts only on an empty list.
        std::erase_if(jobs_, [](const QPointer<Job>& job) { return !job || job->isFinished(); });
        end(report, number != lastJob_, quitting);
    });
    jobs_.emplace_back(job);
    return job;
}

void SyncModel::releaseWhenIdle() {
    released_ = true;
    deleteIfReleased();
}

void SyncModel::deleteIfReleased() {
    // The ends of jobs call this from inside the model's own functions, so deletion is left to the
    // event loop rather than done on the spot.
    if (released_ && jobs_.empty()) deleteLater();
}

void SyncModel::cancel() {
    // This only asks the latest job to stop; it stays listed until it ends. A comparison is shown
    // as stopped straight away, while a sync keeps its state until finishSync() has the report of
    // what it did.
    if (!jobs_.empty() && jobs_.back()) jobs_.back()->cancel();
    if (comparing_) {
        comparing_ = false;
        status_ = L("Comparing stopped.");
        Q_EMIT stateChanged();
    }
}

// ---- Compare

void SyncModel::compare() {
    // Stops a comparison still running. The new job started below makes the old one overtaken, so
    // its late end cannot touch the new rows or status.
    cancel();
    rows_.clear();
    compared_ = false;
    comparing_ = true;
    status_ = L("Comparing…");
    Q_EMIT rowsChanged();
    Q_EMIT stateChanged();

    // The work fills this and the end reads it once the job is over. Both share it, so it stays
    // alive for the work even if the model is gone first.
    auto result = std::make_shared<CompareResult>();
    startJob(
        {.title = status_, .changesFiles = false, .context = host_.context(), .refreshInterval = progressInterval},
        [left = left_, right = right_, options = options_, result](const OperationContext& context) {
            try {
                *result = FolderSync::compare(left, right, options, context);
            } catch (const std::exception& e) {
                *result = {};
                // The exception's text takes the path of an ordinary refusal, which
                // finishCompare() shows as the status.
                result->refusal = e.what();
            }
            // The comparison's rows are its result; the report says only whether it was stopped.
            OperationReport report;
            report.cancelled = result->cancelled;
            return report;
        },
        [this, result](const OperationReport&, bool overtaken, bool) { finishCompare(*result, overtaken); });
}

void SyncModel::finishCompare(const CompareResult& result, bool overtaken) {
    // The state now belongs to a newer job, so nothing is changed here except that a released
    // model may be deleted.
    if (overtaken) return deleteIfReleased();

    comparing_ = false;
    if (result.cancelled) {
        status_ = L("Comparing stopped.");
    } else if (result.refusal) {
        status_ = *result.refusal;
    } else {
        // Rows start out included, apart from conflicts. A stopped or refused comparison does not
        // get this far and leaves the list empty and compared_ false, as compare() set them.
        rows_.clear();
        rows_.reserve(result.entries.size());
        for (const auto& entry : result.entries)
            rows_.push_back({entry, !std::holds_alternative<ActionCase::Conflict>(entry.action)});
        compared_ = true;
        // Kept with the rows so that sync() can pass the comparison's own roots to
        // FolderSync::run().
        roots_ = result.roots;
        status_ = result.entries.empty() ? L("The folders already match.") : L("Review the changes, then press Sync.");
        if (!result.unreadable.empty())
            status_ += " " + L("%lld folders couldn’t be read and were left out.",
                               static_cast<long long>(result.unreadable.size()));
        for (const auto& loop : result.loops)
            status_ += " " + FileOperationError::fileSystemLoop(left_ / loop).message();
        Q_EMIT rowsChanged();
    }
    Q_EMIT stateChanged();
    deleteIfReleased();
}

// ---- Sync

void SyncModel::sync() {
    auto entries = included();
    if (entries.empty() || isBusy()) return;
    running_ = true;
    status_ = L("Syncing…");
    progressText_.clear();
    Q_EMIT stateChanged();

    // The job gets its own entries, folders and roots, so nothing done to the model while it runs
    // changes what is synced.
    Job* job = startJob(
        {.title = status_, .context = host_.context(), .refreshInterval = progressInterval},
        [entries = std::move(entries), left = left_, right = right_, roots = roots_](const OperationContext& context) {
            return FolderSync::run(entries, left, right, context, roots);
        },
        [this](const OperationReport& report, bool, bool quitting) { finishSync(report, quitting); });
    connect(job, &Job::progressed, this, [this, job] {
        progressText_ = progressLine(job->progress());
        Q_EMIT stateChanged();
    });
}

// Gives "3 of 12" followed by the current path, if there is one; a total that is not known counts
// as 0.
std::string SyncModel::progressLine(const OperationProgress& progress) {
    std::string text = L("%lld of %lld", static_cast<long long>(progress.completedItems),
                         static_cast<long long>(progress.totalItems.value_or(0)));
    // Entry paths are names as the file system gives them: never shown raw.
    if (progress.currentPath) text += " — " + DisplayText::displayPath(*progress.currentPath);
    return text;
}

void SyncModel::finishSync(const OperationReport& report, bool quitting) {
    running_ = false;
    progressText_.clear();
    // Undo is recorded for whatever was changed, also when the sync was stopped or partly failed.
    // With no changes there is no entry to undo.
    if (!report.undoChanges.empty()) host_.recordUndo(UndoRecord{L("Sync Folders"), report.undoChanges});
    host_.refreshPanes();

    std::string text = L("Done: %lld changed", static_cast<long long>(report.completed.size()));
    if (!report.failures.empty())
        text = L10n::listed({text, L("%lld not changed", static_cast<long long>(report.failures.size()))});
    if (report.cancelled) text += " " + L("(stopped)");
    // A reason for breaking off replaces the counts altogether. Otherwise 5 items done, 2 failed
    // and a stop are all named in one line, followed by the advice to compare again.
    status_ = report.abortReason ? *report.abortReason : text + ". " + L("Compare again to check.");
    // The rows describe the folders as they were before the sync, so they must not be offered for
    // another one.
    rows_.clear();
    compared_ = false;
    Q_EMIT rowsChanged();
    Q_EMIT stateChanged();

    // Quitting shows no report: nobody would see it go.
    if (!quitting) ErrorPresenter::presentReport(host_.dialogs, report, L("Sync||operation"), window());
    deleteIfReleased();
}

}  // namespace varomel::app
