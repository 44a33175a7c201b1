#pragma once

#include "app/jobs/Job.h"
#include "app/tools/ToolWindowHost.h"
#include "core/model/Path.h"
#include "core/tools/FolderSync.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace varomel::app {

// One row of the sync table: an entry of the comparison and whether the sync carries it out.
struct SyncRow {
    FolderSync::Entry entry;
    bool included = true;

    const std::string& id() const { return entry.path; }
    bool isConflict() const { return std::holds_alternative<FolderSync::ActionCase::Conflict>(entry.action); }
};

// The state of the Sync Folders window: the two folders, the options, the rows of the last
// comparison and the status line. Comparing and syncing run as jobs (see Jobs.h); their results
// come back to the UI thread. A comparison only reads; a sync changes files, so quitting asks
// about it, stops it and records what it did (its undo entry, no report). UI thread only.
class SyncModel : public QObject {
    Q_OBJECT
public:
    SyncModel(Path left, Path right, ToolWindowHost host, QObject* parent = nullptr);
    // Stops what runs and waits for its work.
    ~SyncModel() override;

    const Path& left() const { return left_; }
    const Path& right() const { return right_; }

    const FolderSync::Options& options() const { return options_; }
    // Stores the options as the last used ones; when they differ from the current ones the rows
    // go, since they no longer show what a sync would do. Both ways never moves orphans to the
    // Trash.
    void setOptions(const FolderSync::Options& options);

    const std::vector<SyncRow>& rows() const { return rows_; }
    void setIncluded(std::size_t row, bool included);

    bool compared() const { return compared_; }
    bool isComparing() const { return comparing_; }
    bool isRunning() const { return running_; }
    bool isBusy() const { return comparing_ || running_; }
    // False for two roots that cannot be synced (one folder, or one inside the other): a
    // comparison would only refuse again.
    bool canCompare() const { return !rootsRefused_; }
    const std::string& status() const { return status_; }
    const std::string& progressText() const { return progressText_; }

    // The ticked entries in row order, never a conflict.
    std::vector<FolderSync::Entry> included() const;
    bool hasIncluded() const;
    // The counts of what a sync would do, such as "3 to add, 0 to update, 1 to the Trash".
    std::string summary() const;

    // Compares the folders with the current options; a comparison or sync in flight is told to
    // stop first, and its result is dropped.
    void compare();
    // Tells the comparison or sync in flight to stop.
    void cancel();
    // Carries out the ticked entries; does nothing when none is ticked or something runs.
    void sync();
    // Ticks or unticks every row that is not a conflict.
    void setAll(bool included);

    // Deletes the model once nothing runs any more (at once when nothing does).
    void releaseWhenIdle();

    // The window that shows this model, for the sync's report.
    std::function<QWidget*()> window = [] { return static_cast<QWidget*>(nullptr); };

    // The progress line of a running sync: "3 of 10 — path", the path shown safely.
    static std::string progressLine(const OperationProgress& progress);

    // The last used options, stored under "syncOptions"; the defaults when nothing readable is
    // stored.
    static FolderSync::Options savedOptions(const Settings& settings);
    static void setSavedOptions(Settings& settings, const FolderSync::Options& options);
    const std::shared_ptr<Settings>& settings() const { return host_.settings; }
    static constexpr const char* savedOptionsKey = "syncOptions";

    // How often a running sync's progress line is brought up to date.
    static constexpr std::chrono::milliseconds progressInterval{200};

Q_SIGNALS:
    void optionsChanged();
    void rowsChanged();
    // A row's tick changed; the rows stay the same.
    void inclusionChanged();
    // The flags, the status or the progress text changed.
    void stateChanged();

private:
    // Starts a job whose end gets its report and whether a newer job has overtaken it since.
    using JobEnd = std::function<void(const OperationReport& report, bool overtaken, bool quitting)>;
    Job* startJob(Job::Setup setup, Job::Work work, JobEnd end);
    void finishCompare(const FolderSync::CompareResult& result, bool overtaken);
    void finishSync(const OperationReport& report, bool quitting);
    void deleteIfReleased();

    Path left_;
    Path right_;
    ToolWindowHost host_;
    FolderSync::Options options_;
    std::vector<SyncRow> rows_;
    bool compared_ = false;
    // The roots the last comparison read: the sync acts only in those very folders.
    std::array<std::optional<FileIdentity>, 2> roots_;
    bool rootsRefused_ = false;
    bool comparing_ = false;
    bool running_ = false;
    std::string status_;
    std::string progressText_;
    std::vector<QPointer<Job>> jobs_;  // started and not ended, oldest first
    std::uint64_t lastJob_ = 0;        // the number of the newest job
    bool released_ = false;
};

}  // namespace varomel::app
