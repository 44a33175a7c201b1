#pragma once

// Carries out an approved Ask plan in the main window, step after step in plan order. Every step
// that a command of the window does is that command, sent to the window's handler for the run's
// pane and validated first as the command is for that pane, with the step's items selected where
// the command acts on the selection; one whose command is off ends the run. Where the command asks
// first (a new item's name, Rename's name, Compress's archive, Move to Trash's confirmation, the
// copy dialog's destination) the plan was the question: the step goes to the command as its
// arguments (a copy or move as its `TransferOrder`), and the command acts on them without asking.
// Only what no command does stays here: selecting the plan's items, opening a folder, answering.
//
//   std::int64_t id = runner.run(plan, pane);   // returns once the steps that act at once are done
//
// A step either acts at once, and the next one follows within the same call, or starts a job
// (Trash, compress, extract, the move into a new folder) whose end carries on with the rest; a
// copy or move is always the run's last step. A job the user cancelled ends the run. Every undo
// entry the run causes carries its id. settled(id) comes once per run, however it ends, on a later
// turn of the event loop than its last step and than the end of the last operation it started.
// The window and the panes are held weakly: a continuation that finds them gone does nothing.
// UI thread only.

#include "app/window/MainWindowController.h"
#include "core/ask/AskPlan.h"
#include "core/operations/OperationReport.h"

#include <QObject>
#include <QPointer>

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace varomel::app {

class AskPlanRunner : public QObject {
    Q_OBJECT
public:
    explicit AskPlanRunner(MainWindowController& window);
    ~AskPlanRunner() override;

    std::int64_t run(const AskPlan& plan, PaneViewController* pane);

Q_SIGNALS:
    void settled(qint64 id);

private:
    struct Run;
    using RunPtr = std::shared_ptr<Run>;
    enum class Next { goOn, later, end };

    void proceed(const RunPtr& run);
    Next perform(const RunPtr& run, const AskPlan::Step& step);
    // The end of a job that carries the run on.
    void resume(const RunPtr& run, const OperationReport& report);
    // Whether the job a step started did what the step needed; the run ends when it did not.
    using Ended = std::function<bool(const OperationReport& report)>;
    // The step's job carries the run on once it has ended (and `ended` says it did its part).
    Next resumeAfter(const RunPtr& run, Job* job, Ended ended = {});
    void end(const RunPtr& run);
    // Follows a job that a step started, so that the run settles after it.
    void follow(const RunPtr& run, Job* job);
    void settleWhenDone(const RunPtr& run);

    // A copy or move: the command with its order, and what Ask adds when it has ended.
    Next transfer(const RunPtr& run, const AskPlan::Transfer& step);

    Next find(const RunPtr& run, const std::string& patterns, const Path& folder);
    // The steps that a command of the window does are that command, sent for the run's pane with
    // the step as its arguments (what its prompt would ask) and validated as the command is for
    // that pane; one the command's rule turns off ends the run. `started`, when given, gets the
    // first job the command started.
    Next command(const RunPtr& run, QLatin1String id, std::any arguments = {}, QPointer<Job>* started = nullptr);
    // The same for a command that starts a job: the run carries on once that job has ended.
    Next commandJob(const RunPtr& run, QLatin1String id, std::any arguments, Ended ended = {});
    // The command's rule for the run's pane; false, once told, when it is off.
    bool allows(const RunPtr& run, QLatin1String id);
    static CommandSender senderOf(const RunPtr& run, std::any arguments = {});
    // Switches a command's option to `on`, or to the other state without one.
    Next toggle(const RunPtr& run, QLatin1String id, const std::optional<bool>& on);
    bool isOn(QLatin1String id) const;
    Next deselect(const RunPtr& run, const std::vector<Path>& items);

    // The rows of the run's pane that are these items, in row order.
    static std::vector<FileItem> rows(const PaneViewController& pane, const std::vector<Path>& items);
    PaneViewController* other(const RunPtr& run) const;
    void stopped(const std::string& detail);

    QPointer<MainWindowController> window_;
    std::int64_t lastId_ = 0;
};

}  // namespace varomel::app
