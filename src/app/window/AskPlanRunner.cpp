#include "app/window/AskPlanRunner.h"

#include "app/commands/Commands.h"
#include "app/errors/ErrorPresenter.h"
#include "app/jobs/FileUndoCenter.h"
#include "app/jobs/Jobs.h"
#include "app/tools/SearchWindowController.h"
#include "core/localization/DisplayText.h"
#include "core/operations/TransferOrder.h"
#include "core/localization/L10n.h"
#include "core/paths/PathTools.h"
#include "core/settings/Preferences.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QTimer>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <type_traits>

namespace varomel::app {

namespace {

constexpr int selectionDelayMs = 300;

std::set<std::string> namesOf(const std::vector<Path>& items) {
    std::set<std::string> names;
    for (const auto& item : items) names.insert(item.filename().native());
    return names;
}

Path standardized(const Path& folder) { return PathTools::lexicallyStandardized(folder); }

// Selects the names in the pane once its next load has ended (the one just asked of it).
void selectAfterNextLoad(PaneViewController* pane, std::set<std::string> names) {
    QPointer<PaneViewController> target(pane);
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(pane, &PaneViewController::loadFinished, pane, [target, names, connection] {
        QObject::disconnect(*connection);
        if (target) target->select(names);
    });
}

// Selects now, or when a load under way has ended, so that a reload cannot put the old
// selection back over the new one.
void selectWhenListed(PaneViewController* pane, std::set<std::string> names) {
    if (pane->isLoading()) selectAfterNextLoad(pane, std::move(names));
    else pane->select(names);
}

// The command that sorts by a column.
QLatin1String sortCommand(SortColumn column) {
    switch (column) {
    case SortColumn::size: return Commands::sortBySize;
    case SortColumn::date: return Commands::sortByDate;
    case SortColumn::kind: return Commands::sortByKind;
    case SortColumn::name: break;
    }
    return Commands::sortByName;
}

// The command that switches a view option.
QLatin1String optionCommand(AskIntent::ViewOption option) {
    using Option = AskIntent::ViewOption;
    switch (option) {
    case Option::directoriesFirst: return Commands::toggleDirectoriesFirst;
    case Option::kindColumn: return Commands::toggleKindColumn;
    case Option::comfortableRows: return Commands::toggleComfortableRows;
    case Option::functionKeyBar: return Commands::toggleFunctionKeyBar;
    case Option::breakdownFollowsCursor: return Commands::toggleBreakdownFollowsCursor;
    case Option::sidebar: break;
    }
    return Commands::toggleSidebar;
}

}  // namespace

struct AskPlanRunner::Run {
    std::int64_t id = 0;
    std::vector<AskPlan::Step> steps;
    std::size_t next = 0;  // the step to run next
    QPointer<PaneViewController> pane;
    std::optional<Path> created;  // the folder the last createFolder step made
    Path folderBeforeJob;         // what the pane showed when the job now running started
    bool ended = false;
    bool settled = false;
    std::vector<QPointer<Job>> jobs;
};

AskPlanRunner::AskPlanRunner(MainWindowController& window) : QObject(&window), window_(&window) {}

AskPlanRunner::~AskPlanRunner() = default;

std::int64_t AskPlanRunner::run(const AskPlan& plan, PaneViewController* pane) {
    auto run = std::make_shared<Run>();
    run->id = ++lastId_;
    run->steps = plan.steps;
    run->pane = pane;
    proceed(run);
    return run->id;
}

void AskPlanRunner::proceed(const RunPtr& run) {
    while (!run->ended) {
        if (!window_ || !run->pane) return end(run);
        if (run->next >= run->steps.size()) {
            // A folder made on the way is shown, selected, in the run's pane at the end.
            if (run->created) {
                PaneViewController* pane = run->pane;
                const std::string name = run->created->filename().native();
                pane->navigate(standardized(pane->directory()), name, HistoryMode::reload, pane->scrollOffset(), false);
                // Also over what an operation's end selects once the pane has read its folder again.
                selectAfterNextLoad(pane, {name});
            }
            return end(run);
        }
        const AskPlan::Step& step = run->steps[run->next++];
        Next next = Next::end;
        // Whatever the step starts is the run's: it settles only after those jobs.
        const auto following = connect(&window_->jobs(), &Jobs::started, this, [this, run](Job* job) { follow(run, job); });
        try {
            next = perform(run, step);
        } catch (const std::exception& error) {
            // The steps handle what they expect; anything else stops the run with its reason.
            ErrorPresenter::presentError(window_->dialogs(), error, L("Ask stopped before finishing."),
                                         window_->window());
        }
        disconnect(following);
        if (next == Next::later) return;
        if (next == Next::end) return end(run);
    }
}

AskPlanRunner::Next AskPlanRunner::perform(const RunPtr& run, const AskPlan::Step& step) {
    PaneViewController& pane = *run->pane;
    // A new item's job that made nothing (the command told why) ends the run.
    const Ended made = [](const OperationReport& report) { return !report.completed.empty(); };
    return std::visit(
        [&](const auto& s) -> Next {
            using T = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<T, AskPlan::CreateFolder>) {
                // The folder is selected at the end of the run.
                return commandJob(run, Commands::newFolder, s, [run](const OperationReport& report) {
                    if (report.completed.empty()) return false;
                    run->created = report.completed.front().destination;
                    return true;
                });
            } else if constexpr (std::is_same_v<T, AskPlan::Transfer>) {
                return transfer(run, s);
            } else if constexpr (std::is_same_v<T, AskPlan::Select>) {
                pane.select(namesOf(s.items));
            } else if constexpr (std::is_same_v<T, AskPlan::Open>) {
                (s.otherPane ? other(run) : &pane)->navigate(s.folder);
            } else if constexpr (std::is_same_v<T, AskPlan::Breakdown>) {
                return command(run, Commands::showFolderBreakdown, s);
            } else if constexpr (std::is_same_v<T, AskPlan::Find>) {
                return find(run, s.patterns, s.in);
            } else if constexpr (std::is_same_v<T, AskPlan::Sort>) {
                // Sorting by the column in use would flip its direction, which nobody asked for.
                if (pane.activeTab().sort.column != s.column) return command(run, sortCommand(s.column));
            } else if constexpr (std::is_same_v<T, AskPlan::ShowHidden>) {
                return toggle(run, Commands::toggleHiddenFiles, s.show);
            } else if constexpr (std::is_same_v<T, AskPlan::SameFolder>) {
                // The plan's folder is the run pane's, which the command shows in the other pane.
                return command(run, Commands::sameFolderInOtherPane);
            } else if constexpr (std::is_same_v<T, AskPlan::FolderSizes>) {
                // The command measures the selection.
                pane.select(namesOf(s.items));
                return command(run, Commands::calculateFolderSizes);
            } else if constexpr (std::is_same_v<T, AskPlan::QuickLook>) {
                pane.select(namesOf(s.items));
                return command(run, Commands::quickLook);
            } else if constexpr (std::is_same_v<T, AskPlan::Reveal>) {
                // The command reveals the first of them.
                pane.select(namesOf(s.items));
                return command(run, Commands::revealInPane);
            } else if constexpr (std::is_same_v<T, AskPlan::NewTextFile>) {
                return commandJob(run, Commands::newTextFile, s, made);
            } else if constexpr (std::is_same_v<T, AskPlan::Duplicate>) {
                pane.select(namesOf(s.items));
                return command(run, Commands::duplicateItems);
            } else if constexpr (std::is_same_v<T, AskPlan::NewFolderWithItems>) {
                pane.select(namesOf(s.items));
                return commandJob(run, Commands::newFolderWithSelection, s, made);
            } else if constexpr (std::is_same_v<T, AskPlan::Compress>) {
                pane.select(namesOf(s.items));
                return commandJob(run, Commands::compressItems, s);
            } else if constexpr (std::is_same_v<T, AskPlan::Extract>) {
                pane.select({s.archive.filename().native()});
                return commandJob(run, Commands::extractArchive, s);
            } else if constexpr (std::is_same_v<T, AskPlan::Trash>) {
                // The plan was Move to Trash's question.
                pane.select(namesOf(s.items));
                return commandJob(run, Commands::moveToTrash, s);
            } else if constexpr (std::is_same_v<T, AskPlan::Rename>) {
                // Renamed only while the pane still lists it.
                if (rows(pane, {s.item}).empty()) return Next::end;
                pane.select({s.item.filename().native()});
                return command(run, Commands::renameItem, s);
            } else if constexpr (std::is_same_v<T, AskPlan::BatchRename>) {
                pane.select(namesOf(s.items));
                return command(run, Commands::batchRename, s);
            } else if constexpr (std::is_same_v<T, AskPlan::Sync>) {
                return command(run, Commands::syncFolders, s);
            } else if constexpr (std::is_same_v<T, AskPlan::Answer>) {
                // The panel answers questions itself.
            } else if constexpr (std::is_same_v<T, AskPlan::OpenFiles>) {
                pane.select(namesOf(s.items));
                return command(run, Commands::openWithDefaultApp, s);
            } else if constexpr (std::is_same_v<T, AskPlan::ViewFile>) {
                pane.select({s.file.filename().native()});
                return command(run, Commands::viewFile, s);
            } else if constexpr (std::is_same_v<T, AskPlan::EditFile>) {
                pane.select({s.file.filename().native()});
                return command(run, Commands::editFile, s);
            } else if constexpr (std::is_same_v<T, AskPlan::CopyNames>) {
                pane.select(namesOf(s.items));
                return command(run, Commands::copyItemNames, s);
            } else if constexpr (std::is_same_v<T, AskPlan::CopyPaths>) {
                pane.select(namesOf(s.items));
                return command(run, Commands::copyItemPaths, s);
            } else if constexpr (std::is_same_v<T, AskPlan::Deselect>) {
                return deselect(run, s.items);
            } else if constexpr (std::is_same_v<T, AskPlan::AddFavorite>) {
                return command(run, Commands::addToFavorites, s);
            } else if constexpr (std::is_same_v<T, AskPlan::ViewOption>) {
                return toggle(run, optionCommand(s.option), s.on);
            } else if constexpr (std::is_same_v<T, AskPlan::SwapPanes>) {
                // The run's pane stays the same object, now showing what the other one showed.
                return command(run, Commands::swapPanes);
            } else if constexpr (std::is_same_v<T, AskPlan::NewTab>) {
                return command(run, Commands::newTab);
            } else if constexpr (std::is_same_v<T, AskPlan::InvertSelection>) {
                return command(run, Commands::invertSelection);
            } else if constexpr (std::is_same_v<T, AskPlan::GoBack>) {
                return command(run, Commands::goBack);
            } else if constexpr (std::is_same_v<T, AskPlan::GoForward>) {
                return command(run, Commands::goForward);
            } else if constexpr (std::is_same_v<T, AskPlan::GoUp>) {
                return command(run, Commands::goToParent);
            } else if constexpr (std::is_same_v<T, AskPlan::CloseTab>) {
                // Never the window, which the command closes with the last tab: that tab stays.
                if (pane.tabs().size() >= 2) return command(run, Commands::closeTab);
            } else {
                static_assert(sizeof(T) == 0, "an Ask step needs a command or a case of the runner");
            }
            return Next::goOn;
        },
        step);
}

// ---- the run's course

AskPlanRunner::Next AskPlanRunner::resumeAfter(const RunPtr& run, Job* job, Ended ended) {
    run->folderBeforeJob = standardized(run->pane->directory());
    // A job that the command starts as this one ends (the moves into a folder it made) is the
    // step's too: the run waits for that one. Only while this one ends, so that a job the user
    // starts meanwhile is never taken for it.
    auto chained = std::make_shared<QPointer<Job>>();
    auto watching = std::make_shared<QMetaObject::Connection>();
    connect(job, &Job::ending, this, [this, job, chained, watching] {
        *watching = connect(&window_->jobs(), &Jobs::started, this, [job, chained](Job* next) {
            if (!*chained && next != job) *chained = next;
        });
    });
    // Connected after the command's own handlers, so it hears after them.
    connect(job, &Job::ended, this, [this, run, chained, watching, ended](const OperationReport& report) {
        disconnect(*watching);
        if (run->ended) return;
        if (ended && !ended(report)) return end(run);
        if (*chained) {
            follow(run, *chained);
            resumeAfter(run, *chained);
            return;
        }
        resume(run, report);
    });
    return Next::later;
}

void AskPlanRunner::resume(const RunPtr& run, const OperationReport& report) {
    if (run->ended) return;
    if (!window_ || !run->pane) return end(run);
    const bool remaining = run->next < run->steps.size();
    if (report.cancelled) {
        // The user stopped this job (or the window, which is closing); the rest of the plan was
        // made for a finished one.
        end(run);
        if (remaining && !window_->isClosing()) stopped(L("The rest of the plan was not run."));
        return;
    }
    if (remaining && standardized(run->pane->directory()) != run->folderBeforeJob) {
        // The steps left name items of the folder the plan was made in, which the pane no longer shows.
        end(run);
        stopped(L("The pane shows another folder now, so the rest of the plan was not run."));
        return;
    }
    proceed(run);
}

void AskPlanRunner::stopped(const std::string& detail) {
    ErrorPresenter::presentMessage(window_->dialogs(), L("Ask stopped before finishing."), detail, window_->window());
}

void AskPlanRunner::end(const RunPtr& run) {
    run->ended = true;
    settleWhenDone(run);
}

void AskPlanRunner::follow(const RunPtr& run, Job* job) {
    run->jobs.emplace_back(job);
    // After the job's end and report; the check itself waits for the next turn.
    connect(job, &QObject::destroyed, this, [this, run] {
        QTimer::singleShot(0, this, [this, run] { settleWhenDone(run); });
    });
}

void AskPlanRunner::settleWhenDone(const RunPtr& run) {
    if (!run->ended || run->settled) return;
    for (const auto& job : run->jobs)
        if (job && !job->isFinished()) return;
    run->settled = true;
    QTimer::singleShot(0, this, [this, id = run->id] { Q_EMIT settled(id); });
}

// ---- helpers

std::vector<FileItem> AskPlanRunner::rows(const PaneViewController& pane, const std::vector<Path>& items) {
    std::vector<FileItem> found;
    for (const auto& row : pane.rows())
        if (!row.isParentLink && std::find(items.begin(), items.end(), row.url()) != items.end()) found.push_back(row);
    return found;
}

PaneViewController* AskPlanRunner::other(const RunPtr& run) const {
    return run->pane == window_->leftPane() ? window_->rightPane() : window_->leftPane();
}

// ---- steps on panes, settings and windows

AskPlanRunner::Next AskPlanRunner::find(const RunPtr& run, const std::string& patterns, const Path& folder) {
    // The command opens the window (or brings forward the one open); what to look for and where
    // is the step's.
    if (const Next next = command(run, Commands::findFiles); next != Next::goOn) return next;
    SearchWindowController* search = SearchWindowController::shared();
    // A search that runs is the user's: it is only brought forward.
    if (!search || search->model().isSearching()) return Next::goOn;
    SearchModel& model = search->model();
    model.root = folder.native();
    model.pattern = patterns;
    Q_EMIT model.fieldsChanged();
    model.start();
    return Next::goOn;
}

CommandSender AskPlanRunner::senderOf(const RunPtr& run, std::any arguments) {
    CommandSender sender;
    sender.pane = run->pane.data();
    sender.arguments = std::move(arguments);
    sender.undoTag = run->id;
    return sender;
}

bool AskPlanRunner::allows(const RunPtr& run, QLatin1String id) {
    if (!window_->handlesCommand(id))
        throw std::logic_error("The main window has no handler for the command " + QString(id).toStdString());
    // As the command would be for a key or a menu, but for Ask's own field having the keyboard.
    if (window_->validateStep(id, senderOf(run)).enabled) return true;
    stopped(L("The rest of the plan was not run."));
    return false;
}

AskPlanRunner::Next AskPlanRunner::command(const RunPtr& run, QLatin1String id, std::any arguments, QPointer<Job>* started) {
    // Straight to the window's handler: the router would refuse a file command while Ask's own
    // field has the keyboard.
    if (!allows(run, id)) return Next::end;
    QMetaObject::Connection first;
    if (started)
        first = connect(&window_->jobs(), &Jobs::started, this, [started](Job* job) {
            if (!*started) *started = job;
        });
    window_->performCommand(id, senderOf(run, std::move(arguments)));
    disconnect(first);
    return Next::goOn;
}

AskPlanRunner::Next AskPlanRunner::commandJob(const RunPtr& run, QLatin1String id, std::any arguments, Ended ended) {
    QPointer<Job> started;
    const Next next = command(run, id, std::move(arguments), &started);
    if (next != Next::goOn || !started) return next;
    return resumeAfter(run, started, std::move(ended));
}

AskPlanRunner::Next AskPlanRunner::toggle(const RunPtr& run, QLatin1String id, const std::optional<bool>& on) {
    if (!on || *on != isOn(id)) return command(run, id);
    return Next::goOn;
}

bool AskPlanRunner::isOn(QLatin1String id) const {
    if (id == Commands::toggleSidebar) return !window_->isSidebarCollapsed();
    if (id == Commands::toggleFunctionKeyBar) return window_->settings().showFunctionKeyBar();
    return window_->validateCommand(id, {}).checked.value_or(false);
}

AskPlanRunner::Next AskPlanRunner::deselect(const RunPtr& run, const std::vector<Path>& items) {
    auto names = run->pane->selectedNames();
    const auto chosen = namesOf(items);
    // All of the selection is what Deselect All does; a part of it no command takes without
    // asking for a pattern, so those names are taken out here.
    if (std::includes(chosen.begin(), chosen.end(), names.begin(), names.end()))
        return command(run, Commands::deselectAll);
    for (const auto& name : chosen) names.erase(name);
    run->pane->select(names);
    return Next::goOn;
}

// ---- steps that change files

AskPlanRunner::Next AskPlanRunner::transfer(const RunPtr& run, const AskPlan::Transfer& step) {
    // Copy or Move to Other Pane with its dialog answered: the step's order, with its items
    // selected as the command's are.
    const bool move = step.kind == AskPlan::Kind::move;
    run->pane->select(namesOf(step.items));
    MainWindowController& w = *window_;
    QPointer<MainWindowController> window(window_);
    // Ask's own: into a folder no pane shows, the folder is selected in the run's pane.
    QPointer<PaneViewController> runPane(w.paneShowing(step.into) ? nullptr : run->pane.data());
    const Dialogs dialogs = w.dialogs();
    const std::optional<Path> created = run->created;
    const auto count = static_cast<long long>(step.items.size());
    const std::string folderName = step.into.filename().native();
    QPointer<Job> job;
    const Next next = command(run, move ? Commands::moveToOtherPane : Commands::copyToOtherPane,
                              TransferOrder{.action = move ? TransferAction::move : TransferAction::copy,
                                            .sources = step.items,
                                            .destination = step.into,
                                            .mergeFolders = w.settings().mergeFolders()},
                              &job);
    if (next != Next::goOn || !job) return Next::end;
    connect(job.data(), &Job::ended, job.data(), [=](const OperationReport& report) {
            if (runPane)
                QTimer::singleShot(selectionDelayMs, runPane.data(), [runPane, folderName] {
                    if (runPane) selectWhenListed(runPane, {folderName});
                });
            if (report.cancelled && report.failures.empty() && !report.abortReason) {
                const auto done = static_cast<long long>(report.completed.size());
                std::string detail =
                    move ? L("Moved %lld of %lld items.", done, count) : L("Copied %lld of %lld items.", done, count);
                if (created)
                    detail = L("Created the folder “%@”.", DisplayText::visibleName(created->filename().native())) + " " +
                             detail;
                ErrorPresenter::presentMessage(dialogs, L("Ask stopped before finishing."), detail,
                                               window ? window->window() : nullptr);
            }
        });
    // A copy or move is the run's last step.
    return Next::end;
}

}  // namespace varomel::app
