#pragma once

#include "core/ask/AskContext.h"
#include "core/ask/AskIntent.h"
#include "core/ask/AskPlan.h"
#include "core/ask/AskReply.h"
#include "core/ask/AskRequest.h"
#include "core/model/Executor.h"
#include "core/model/Path.h"
#include "core/model/Uuid.h"
#include "core/settings/Settings.h"

#include <QObject>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace varomel {
class CancellationToken;
class ServerTransport;
}  // namespace varomel

namespace varomel::app {

// The identifier the main window gives each plan it runs; the undo entries of that run carry it.
using AskRunId = std::int64_t;

// What the panel's Undo needs of the file-operation history: the entries a run recorded, found by
// the run's identifier, never by counting entries (a count would take back the user's own work
// done after the run).
class AskRunHistory {
public:
    enum class Standing {
        none,     // none of the run's entries is left to undo
        covered,  // an entry of other work lies above the run's newest entry
        onTop,    // the newest entries are the run's
    };
    virtual ~AskRunHistory() = default;
    virtual Standing standing(AskRunId run) const = 0;
    // Undoes the newest entries that carry `run`, stopping at the first that does not.
    virtual void undoRun(AskRunId run) = 0;
};

// The state and logic of the Ask panel: one request at a time from the typed text to a reply, a
// plan, a local answer or a message, and Run and Undo of the plan. Knows nothing of windows: the
// main window fills in the four callbacks and tells it the active folder. Lives on the UI thread;
// requests, plans and local answers run through `background`, and a result is applied only to the
// request, edit or answer that started it: typing in the patterns field never waits for a plan,
// and of several edits only the newest one's plan shows.
class AskModel : public QObject {
    Q_OBJECT
public:
    struct Services {
        Executor background;  // blocking work: the request, planning, the walk of a local answer
        Executor main;        // back to the model's thread
        std::function<std::shared_ptr<ServerTransport>()> transport;  // read for each request, on the model's thread
        std::string appVersion;
        std::function<std::string()> locale;  // the interface language
    };
    static Services defaultServices();

    // `settings` are where Ask's switch and the identifier sent with each request are kept (the
    // window's).
    AskModel(const Path& folder, std::shared_ptr<Settings> settings, Services services = defaultServices(),
             QObject* parent = nullptr);
    ~AskModel() override;

    Settings& settings() const { return *settings_; }
    const std::shared_ptr<Settings>& sharedSettings() const { return settings_; }

    // --- Shown by the view
    const Path& folder() const { return folder_; }
    const std::string& request() const { return request_; }
    const std::string& patterns() const { return patterns_; }
    // A request on its way, or its first plan (or the plan after a change) being made.
    bool isAsking() const { return isAsking_; }
    // A plan for edited patterns is being made; the plan shown is the one before the edit.
    bool isPlanning() const { return planning_; }
    const std::shared_ptr<const AskPlan>& plan() const { return plan_; }
    // The shown plan's preview: its scope lines and one line per step, made with the plan.
    const std::vector<std::string>& planScopeLines() const { return planScopeLines_; }
    const std::vector<std::string>& planLines() const { return planLines_; }
    const std::optional<std::string>& message() const { return message_; }
    bool showsExamples() const { return showsExamples_; }
    bool showsPatterns() const { return showsPatterns_; }
    bool isEnabled() const { return isEnabled_; }
    std::int64_t focusRequests() const { return focusRequests_; }
    // The server's clarifying question in its shown form.
    const std::optional<std::string>& question() const { return question_; }

    // A previewed plan and a request field that is empty or still holds the text that was asked,
    // and no plan for newer patterns on its way.
    bool canRun() const;
    std::string actionTitle() const;

    // The panel's Undo: offered after a run that may have changed files, enabled once the run has
    // settled and only while its entries are the newest in the history.
    bool offersUndo() const { return undoRun_.has_value(); }
    bool canUndo() const;
    // Why Undo is off, or empty while it is on.
    std::string undoBlockedReason() const;

    // --- Edited by the view
    void setRequest(const std::string& text);
    // A different value re-plans the held intent with these patterns; the result is previewed.
    void setPatterns(const std::string& text);
    void setEnabled(bool on);
    void requestFocus();

    // --- Actions
    // Runs the previewed plan when `canRun`, else sends the request.
    void submit();
    void undoRun();
    // Stops the request or local answer in flight; nothing else changes.
    void cancel();
    // Forgets the exchange: the request in flight, the plan or answer shown, the question and Undo.
    void clearAnswer();
    // The active pane's folder; another folder clears the answer.
    void setFolder(const Path& folder);

    // --- The main window's side
    std::function<AskContext()> context;
    // Runs a plan; the identifier of the run, or none when nothing was started.
    std::function<std::optional<AskRunId>(const AskPlan&)> onRun = [](const AskPlan&) { return std::nullopt; };
    std::function<void()> onClose = [] {};
    std::function<void()> onLeave = [] {};
    // Where the panel's Undo looks; none: Undo is never enabled.
    void setRunHistory(AskRunHistory* history);
    // The run has done all it will do (its last step finished, failed or was cancelled).
    void runSettled(AskRunId run);
    // The history changed: the Undo button follows.
    void historyChanged();

    // The texts the panel shows for a refusal, and the example requests.
    static std::string text(AskRefusal refusal);
    static std::string text(const AskPlan::Problem& problem);
    static std::vector<std::string> examples();

Q_SIGNALS:
    // Any field the view shows changed.
    void changed();
    // The request field should take the keyboard focus.
    void focusRequested();

private:
    void send(const std::string& text);
    void handle(const AskReply& reply);
    // Plans in the background. `preview`: the plan waits for Run even if it could run at once;
    // `afterChange`: it replaces a preview that Run found out of date.
    void build(bool edited, bool preview, bool afterChange = false);
    struct Planned;
    void applyPlan(Planned planned, bool edited, bool preview, bool afterChange);
    // A plan shown and the request field still holding its text: Return runs rather than asks.
    bool runnable() const;
    void run(std::shared_ptr<const AskPlan> plan);
    void answer(const AskQuestion& question);
    void show(const std::string& text);
    void dropPlan();
    void cancelWork();
    void writePatterns(const std::string& text);
    void offerUndo(std::optional<AskRunId> run);
    void withdrawSpentUndo();
    AskContext standaloneContext() const;

    Services services_;
    std::shared_ptr<Settings> settings_;
    Path folder_;
    std::string request_;
    std::string patterns_;
    bool isAsking_ = false;
    bool planning_ = false;  // a plan for edited patterns is being made
    std::shared_ptr<const AskPlan> plan_;
    std::vector<std::string> planScopeLines_;
    std::vector<std::string> planLines_;
    std::optional<std::string> message_;
    bool showsExamples_ = false;
    bool showsPatterns_ = false;
    bool isEnabled_ = false;
    std::int64_t focusRequests_ = 0;
    std::optional<std::string> question_;

    std::optional<AskIntent> intent_;
    std::optional<AskUnclear> unclear_;
    std::optional<std::string> askedText_;
    // Shared with the planning work: a keystroke copies no item lists.
    std::shared_ptr<const AskContext> askedContext_;
    // The items read for the plans of `askedContext_`: an edit of the patterns reads none again.
    std::shared_ptr<AskPlan::Readings> readings_;
    std::optional<AskRequest::Previous> previous_;
    // The request or local answer in flight: cancelled by a new one, `cancel` and a folder change.
    std::shared_ptr<CancellationToken> token_;
    // Counts the requests and answers started and the cancellations; a result whose number is not
    // the current one is dropped (a text comparison would let an old reply to a request sent again
    // with the same words overwrite the new one).
    std::uint64_t generation_ = 0;
    // Counts the plans asked for; read by the planning work, which skips a plan that a newer
    // edit has made pointless before it starts.
    std::shared_ptr<std::atomic<std::uint64_t>> planSerial_ = std::make_shared<std::atomic<std::uint64_t>>(0);

    std::optional<AskRunId> undoRun_;
    bool undoSettled_ = false;
    std::deque<AskRunId> settledRuns_;  // the last few, for a run that settles before it is offered
    AskRunHistory* history_ = nullptr;
};

}  // namespace varomel::app
