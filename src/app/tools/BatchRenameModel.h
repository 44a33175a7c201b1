#pragma once

#include "app/tools/ToolWindowHost.h"
#include "core/model/Path.h"
#include "core/operations/OperationReport.h"
#include "core/tools/BatchRename.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace varomel::app {

// The state of the batch rename window: the items, the rule being edited and the preview of
// every item's new name. Every change of the rule plans the preview again. UI thread only.
class BatchRenameModel : public QObject {
    Q_OBJECT
public:
    BatchRenameModel(std::vector<Path> urls, Path folder, ToolWindowHost host, QObject* parent = nullptr);

    const std::vector<Path>& urls() const { return urls_; }
    const Path& folder() const { return folder_; }

    const BatchRenameRule& rule() const { return rule_; }
    // Stores the rule and plans the preview again, even when it is the same rule.
    void setRule(const BatchRenameRule& rule);

    // One entry per item, in the order of the items.
    const std::vector<BatchRenameEntry>& rows() const { return rows_; }
    // Rows that are invalid or in conflict.
    long long problemCount() const { return problemCount_; }
    // The line under the table, and whether it speaks of problems.
    std::string summary() const;

    // A run started here has not ended yet.
    bool isRunning() const { return running_; }
    // Rename is offered: no run going, no problem in the batch and at least one real rename.
    bool canRename() const { return !running_ && problemCount_ == 0 && changeCount_ > 0; }

    // Plans again from the items as they are now. A large batch is planned on a background
    // thread and its rows arrive later; a plan overtaken by a newer rule is dropped.
    void recompute();
    // Plans now, on this thread.
    void recomputeNow();
    // A plan is being made on a background thread.
    bool isPlanning() const { return planning_; }

    // Batches up to this size are planned at once on each change; larger ones in the background,
    // so typing stays smooth.
    static constexpr std::size_t plannedAtOnce = 1000;
    // Plans again and, when the batch is ready and no run is going, renames it through the
    // host's runner. Does nothing otherwise.
    void apply();

    // Called on the UI thread when a run started here has ended, with its report.
    std::function<void(const OperationReport&)> onFinish = [](const OperationReport&) {};
    // The window to stand the run's progress and report over.
    std::function<QWidget*()> window = [] { return static_cast<QWidget*>(nullptr); };

Q_SIGNALS:
    void ruleChanged();
    void rowsChanged();
    void runningChanged();

private:
    void show(std::vector<BatchRenameEntry> rows);
    void planInBackground();

    std::vector<Path> urls_;
    Path folder_;
    ToolWindowHost host_;
    BatchRenameRule rule_;
    std::vector<BatchRenameEntry> rows_;
    long long problemCount_ = 0;
    long long changeCount_ = 0;
    bool running_ = false;
    bool planning_ = false;
    // The rule changed while a background plan was being made: plan again when it is back.
    bool planAgain_ = false;
    std::uint64_t generation_ = 0;
};

}  // namespace varomel::app
