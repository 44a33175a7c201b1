/*
 * Carries a typed request through to file work. `submit` sends it with a snapshot of the panes,
 * `handle` turns the reply into a question back to the user or an intent, `build` makes a plan
 * from the intent, and `applyPlan` shows that plan, answers it or runs it at once. Network calls,
 * planning and answers run in the background and come back through `services_.main`, where a
 * result is dropped if `generation_` or `planSerial_` has moved on. The panel's Undo is followed
 * separately, by the identifier of the run.
 */
#include "app/ask/AskModel.h"

#include "app/access/FolderAccess.h"
#include "app/kit/BackgroundPool.h"
#include "app/kit/KeyText.h"
#include "core/ask/AskClient.h"
#include "core/help/KeyTable.h"
#include "core/localization/L10n.h"
#include "core/localization/Trimming.h"
#include "core/model/CancellationToken.h"
#include "core/paths/PathTools.h"
#include "core/server/HTTPServerTransport.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>

namespace varomel::app {

namespace {

std::string joined(const std::vector<std::string>& lines, const std::string& separator) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += separator;
        out += lines[i];
    }
    return out;
}

// Looks at the first step only. The pointer leads into the plan, so the plan must be kept alive
// while it is used.
const AskQuestion* questionOf(const AskPlan& plan) {
    if (plan.steps.empty()) return nullptr;
    const auto* step = std::get_if<AskPlan::Answer>(&plan.steps.front());
    return step ? &step->question : nullptr;
}

std::vector<std::string> names(const AskItemList& items) {
    std::vector<std::string> out;
    out.reserve(items.size());
    for (const auto& item : items) out.push_back(item.filename().native());
    return out;
}

}  // namespace

AskModel::Services AskModel::defaultServices() {
    Services s;
    s.background = runInBackground;
    s.main = [](std::function<void()> work) { runOnThreadOf(QCoreApplication::instance(), std::move(work)); };
    // HTTPS to the Ask endpoint (20 s), made at the first request and kept for the later ones.
    s.transport = [made = std::make_shared<std::shared_ptr<ServerTransport>>()] {
        // Copies of this function share one slot, so they share one transport. `send` calls it
        // before the work goes to the background, so the slot needs no lock there.
        if (!*made) *made = std::make_shared<HTTPServerTransport>(HTTPServerTransport::ask());
        return *made;
    };
    s.appVersion = VAROMEL_VERSION;
    s.locale = [] {
        const auto& language = L10n::bundle()->language();
        return language.empty() ? std::string("en") : language;
    };
    return s;
}

AskModel::AskModel(const Path& folder, std::shared_ptr<Settings> settings, Services services, QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      settings_(std::move(settings)),
      folder_(folder),
      isEnabled_(settings_->askEnabled()) {
    // `send` and `run` call this for a new snapshot each time, so it must give the state of the
    // moment.
    context = [this] { return standaloneContext(); };
}

AskModel::~AskModel() {
    // Tells background work to stop. A result that still arrives finds its QPointer null and does
    // nothing.
    if (token_) token_->cancel();
}

AskContext AskModel::standaloneContext() const {
    AskContext context;
    context.left = "/";
    context.right = "/";
    context.home = FolderAccess::homeDirectory();
    return context;
}

// ---- derived values

bool AskModel::runnable() const {
    // The plan must belong to what the field says. After asking "zip a", an empty field or "zip a"
    // can run it; typing "zip b" turns the button back to Ask.
    if (!plan_) return false;
    const std::string text = Trimming::trimmed(request_);
    return text.empty() || (askedText_ && text == *askedText_);
}

bool AskModel::canRun() const { return runnable() && !planning_ && !isAsking_; }

std::string AskModel::actionTitle() const { return runnable() ? L("Run") : L("Ask"); }

bool AskModel::canUndo() const {
    // Undo is possible only after the run has settled and while nothing newer stands above it in
    // the history.
    return undoRun_ && undoSettled_ && history_ && history_->standing(*undoRun_) == AskRunHistory::Standing::onTop;
}

std::string AskModel::undoBlockedReason() const {
    // Empty both when there is nothing to undo and when undo is possible, so a text here always
    // means a blocked undo.
    if (!undoRun_ || canUndo()) return {};
    if (!undoSettled_) return L("Ask is still carrying out the plan.");
    return L("Something else was done after Ask. Undo that first with Edit › Undo (%@).", KeyText::inSentence(KeyTable::linuxKey("⌘Z")));
}

// ---- fields the view edits

void AskModel::setRequest(const std::string& text) {
    if (request_ == text) return;
    request_ = text;
    Q_EMIT changed();
}

void AskModel::setPatterns(const std::string& text) {
    if (patterns_ == text) return;
    patterns_ = text;
    // The intent is already here, so an edited pattern needs only a new plan, not another request
    // to the server.
    if (intent_) build(true, false);
    Q_EMIT changed();
}

// Fills the field from a plan. Going through setPatterns would start another build.
void AskModel::writePatterns(const std::string& text) { patterns_ = text; }

void AskModel::setEnabled(bool on) {
    if (isEnabled_ == on) return;
    isEnabled_ = on;
    Q_EMIT changed();
}

void AskModel::requestFocus() {
    ++focusRequests_;
    Q_EMIT focusRequested();
}

// ---- submitting

void AskModel::submit() {
    if (runnable()) {
        // Return while the plan for the newest patterns is being made runs nothing: the plan
        // shown is not the one the field asks for.
        if (canRun()) run(plan_);
        return;
    }
    const std::string text = Trimming::trimmed(request_);
    if (text.empty() || isAsking_) return;
    if (!AskRequest::isAcceptable(text)) {
        // The request stays in the field, so the user can shorten it.
        show(L("Keep the request under %lld characters.", static_cast<long long>(AskRequest::maxLength)));
        Q_EMIT changed();
        return;
    }
    send(text);
}

void AskModel::send(const std::string& text) {
    AskContext snapshot = context();
    const auto active = snapshot.activeSide;
    // Built before the resets below, because it needs `previous_`, and before `snapshot` is moved
    // into `askedContext_`. Items and selections go as bare file names.
    AskRequest request(settings_->askInstallId(), text, services_.appVersion, services_.locale(), snapshot.activeFolder(),
                       snapshot.otherFolder(), names(snapshot.items(active)), active == AskContext::Side::left,
                       names(snapshot.selection(active)), names(snapshot.selection(opposite(active))), previous_,
                       snapshot.home);

    // A new request also stops a local answer that is still walking.
    cancelWork();
    askedText_ = text;
    askedContext_ = std::make_shared<const AskContext>(std::move(snapshot));
    // Shared by the plans of this request. The background holds it too, so it lives on if the
    // model replaces it.
    readings_ = std::make_shared<AskPlan::Readings>();
    previous_.reset();
    question_.reset();
    intent_.reset();
    dropPlan();
    message_.reset();
    undoRun_.reset();
    undoSettled_ = false;
    showsExamples_ = false;
    showsPatterns_ = false;
    isAsking_ = true;
    auto token = std::make_shared<CancellationToken>();
    token_ = token;
    const auto generation = ++generation_;
    Q_EMIT changed();

    services_.background([request = std::move(request), transport = services_.transport(), token,
                          main = services_.main, self = QPointer<AskModel>(this), generation] {
        // With no transport the request ends as offline, and nothing is sent.
        AskReply reply = transport ? AskClient::ask(request, *transport, *token) : AskReply::refused(AskRefusal::offline);
        main([self, generation, reply = std::move(reply)] {
            // A newer request, a cancel or a closed model makes this reply stale.
            if (!self || self->generation_ != generation) return;
            self->token_.reset();
            // Cleared before `handle`, which sets it again when it goes on to build a plan. In the
            // other order the panel would look idle during planning.
            self->isAsking_ = false;
            self->handle(reply);
            Q_EMIT self->changed();
        });
    });
}

// A refusal shows its text and ends there. A clarifying question empties the field for the user's
// answer and keeps the exchange in `previous_` for the next request. Anything else is an intent,
// which goes on to `build`.
void AskModel::handle(const AskReply& reply) {
    if (const auto* refused = reply.asRefused()) return show(text(refused->reason));
    const auto& form = *reply.asForm();
    if (form.intent.clarify) {
        const std::string& clarify = *form.intent.clarify;
        question_ = AskIntent::shownServerText(clarify);
        // The server gets its own words back, not the shown form.
        previous_ = AskRequest::Previous(askedText_.value_or(std::string()), clarify);
        intent_.reset();
        dropPlan();
        message_.reset();
        request_.clear();
        // Only now, since `previous_` was made from it above.
        askedText_.reset();
        requestFocus();
        return;
    }
    intent_ = form.intent;
    unclear_ = form.unclear;
    showsPatterns_ = !unclear_ && !intent_->patterns.empty();
    build(false, false);
}

// What the background makes of an intent: a plan with its preview lines, or the problem.
struct AskModel::Planned {
    std::shared_ptr<const AskPlan> plan;
    std::vector<std::string> scopeLines;
    std::vector<std::string> lines;
    std::optional<AskPlan::Problem> problem;
    std::optional<std::string> error;
};

// Plans in the background from the stored intent and context, and does nothing without both.
// `edited` plans with the patterns typed in the field and leaves that field alone; `preview` shows
// the plan even if it could run at once; `afterChange` adds the note that things are no longer as
// they were.
void AskModel::build(bool edited, bool preview, bool afterChange) {
    if (!intent_ || !askedContext_) return;
    // The first plan of a request and the plan after a change keep the panel busy; an edit's plan
    // leaves the panel as it is until it comes.
    if (edited) planning_ = true;
    else isAsking_ = true;
    // The counter is shared, so the background can read it without touching the model. Three quick
    // edits take serials 1, 2 and 3: jobs 1 and 2 stop before they start, or their plans are
    // dropped when they come back.
    const auto serial = ++*planSerial_;
    services_.background([intent = *intent_, unclear = unclear_, patterns = edited ? std::optional(patterns_) : std::nullopt,
                          context = askedContext_, readings = readings_, latest = planSerial_, serial, main = services_.main,
                          self = QPointer<AskModel>(this), generation = generation_, edited, preview, afterChange] {
        if (latest->load() != serial) return;  // typed over before it started
        Planned planned;
        try {
            auto plan = std::make_shared<AskPlan>(AskPlan::make(intent, unclear, patterns, *context, readings.get()));
            // The preview texts are made here too, so the main thread only has to store them.
            planned.scopeLines = plan->scopeLines();
            planned.lines = plan->lines();
            planned.plan = std::move(plan);
        } catch (const AskPlanProblem& problem) {
            // Kept as a value rather than a text, so applyPlan can tell which problems call for
            // the examples.
            planned.problem = problem.problem();
        } catch (const Error& error) {
            planned.error = error.message();
        } catch (const std::exception& error) {
            planned.error = error.what();
        }
        main([self, generation, latest, serial, planned = std::move(planned), edited, preview, afterChange]() mutable {
            // The generation catches a new request or a cancel, the serial a newer plan of the
            // same request.
            if (!self || self->generation_ != generation || latest->load() != serial) return;
            self->applyPlan(std::move(planned), edited, preview, afterChange);
            Q_EMIT self->changed();
        });
    });
}

// Takes in the result of `build` on the main side. Without `edited` it also fills the patterns
// field; after an edit it must not, or it would overwrite what the user is typing.
void AskModel::applyPlan(Planned planned, bool edited, bool preview, bool afterChange) {
    planning_ = false;
    isAsking_ = false;
    if (planned.problem) {
        // There is no plan to take the patterns from, so the intent's own are joined: "*.jpg" and
        // "*.png" become "*.jpg; *.png".
        if (!edited) writePatterns(joined(intent_->patterns, "; "));
        dropPlan();
        message_ = AskPlanProblem(*planned.problem).message();
        showsExamples_ = std::holds_alternative<AskPlan::Unsupported>(*planned.problem) ||
                         std::holds_alternative<AskPlan::Unclear>(*planned.problem);
    } else if (planned.error) {
        show(*planned.error);
    } else {
        const AskPlan& plan = *planned.plan;
        if (!edited) writePatterns(plan.patterns);
        message_.reset();
        showsExamples_ = false;
        // Only a first plan that says it may run at once skips the preview. One made after an edit
        // or a change waits for Run.
        if (!plan.runsAtOnce() || edited || preview) {
            plan_ = std::move(planned.plan);
            planScopeLines_ = std::move(planned.scopeLines);
            planLines_ = std::move(planned.lines);
        } else {
            showsPatterns_ = false;
            if (const auto* question = questionOf(plan)) {
                // `question` points into `planned.plan`, which this function holds until it
                // returns.
                answer(*question);
            } else {
                const auto run = onRun(plan);
                message_ = joined(planned.lines, "\n");
                // A read-only run has nothing to take back, so no Undo is offered.
                if (!plan.isReadOnly()) offerUndo(run);
            }
        }
    }
    // With a plan the note is added. A problem or an error has dropped the plan and set its own
    // message, and that one stays.
    if (afterChange && (plan_ || !message_))
        message_ = L("Something changed since the preview. The plan below is for things as they are now; check it and "
                     "press Run again.");
}

// Runs the plan only if the panes show the same folders as when it was made and its targets are
// unchanged. Otherwise it runs nothing and builds a new plan to be confirmed.
void AskModel::run(std::shared_ptr<const AskPlan> previewed) {
    const AskPlan& plan = *previewed;  // held here: clearing the answer drops the model's hold
    AskContext fresh = context();
    if (askedContext_ && askedContext_->showsSameFolders(fresh) && plan.targetsAreUnchanged()) {
        request_.clear();
        // Must come before the answer or the undo offer below, because it wipes the message and
        // the offered run.
        clearAnswer();
        // The runner does nothing with an answer step: a question previewed (its patterns
        // edited) is answered here, as one that runs at once is.
        if (const auto* question = questionOf(plan)) {
            answer(*question);
        } else {
            const auto run = onRun(plan);
            if (!plan.isReadOnly()) offerUndo(run);
        }
        Q_EMIT changed();
        return;
    }
    // Things changed since the preview: plan again for things as they are now, and show that plan
    // rather than running it, even one that would otherwise run at once.
    if (plan.scope == AskIntent::Scope::selection && plan.sourceFolder &&
        PathTools::canonicalPath(fresh.folder(plan.side)) == PathTools::canonicalPath(*plan.sourceFolder)) {
        // The new plan keeps to the items first chosen, less those that are gone: of three
        // selected files with one deleted since, the other two are planned again, whatever is
        // selected now.
        std::vector<Path> remaining;
        for (const auto& item : plan.items)
            if (PathTools::itemExists(item)) remaining.push_back(item);
        (plan.side == AskContext::Side::left ? fresh.leftSelection : fresh.rightSelection) = std::move(remaining);
    }
    askedContext_ = std::make_shared<const AskContext>(std::move(fresh));
    // Things changed: the new plan reads every item as it is now.
    readings_ = std::make_shared<AskPlan::Readings>();
    build(false, true, true);
    Q_EMIT changed();
}

// Works the answer out in the background under its own token and generation. `isAsking_` stays
// false meanwhile, so a new request can be sent, and sending it stops this one.
void AskModel::answer(const AskQuestion& question) {
    cancelWork();
    message_ = L("Looking at the files…");
    auto token = std::make_shared<CancellationToken>();
    token_ = token;
    const auto generation = ++generation_;
    services_.background([question, token, main = services_.main, self = QPointer<AskModel>(this), generation] {
        std::vector<std::string> lines = question.answer(*token);
        main([self, generation, lines = std::move(lines)] {
            if (!self || self->generation_ != generation) return;
            self->token_.reset();
            self->message_ = joined(lines, "\n");
            Q_EMIT self->changed();
        });
    });
}

void AskModel::dropPlan() {
    plan_.reset();
    planScopeLines_.clear();
    planLines_.clear();
}

// Puts a text in place of the plan. It does not emit `changed`; the callers do.
void AskModel::show(const std::string& text) {
    dropPlan();
    message_ = text;
    showsExamples_ = false;
}

// ---- cancelling and clearing

void AskModel::cancelWork() {
    // Both steps are needed: the token asks running work to stop, and the new generation turns
    // away a result that was already on its way.
    if (token_) token_->cancel();
    token_.reset();
    ++generation_;
    isAsking_ = false;
    planning_ = false;
}

void AskModel::cancel() {
    cancelWork();
    Q_EMIT changed();
}

// Forgets everything about the last request except the text in the field, which `run` clears by
// itself.
void AskModel::clearAnswer() {
    cancelWork();
    askedText_.reset();
    askedContext_.reset();
    readings_.reset();
    previous_.reset();
    question_.reset();
    intent_.reset();
    unclear_.reset();
    dropPlan();
    message_.reset();
    undoRun_.reset();
    showsExamples_ = false;
    showsPatterns_ = false;
    Q_EMIT changed();
}

void AskModel::setFolder(const Path& folder) {
    // Compared in standardized form, so the same folder handed in again keeps its answer.
    if (PathTools::lexicallyStandardized(folder) == PathTools::lexicallyStandardized(folder_)) return;
    folder_ = folder;
    clearAnswer();
    Q_EMIT changed();
}

// ---- the panel's Undo

void AskModel::setRunHistory(AskRunHistory* history) {
    // Null is allowed: canUndo is then false, and a settled run's offer is withdrawn at the next
    // check.
    history_ = history;
    Q_EMIT changed();
}

void AskModel::offerUndo(std::optional<AskRunId> run) {
    undoRun_ = run;
    // A run of steps that all act at once may have settled before its identifier came back.
    undoSettled_ = run && std::find(settledRuns_.begin(), settledRuns_.end(), *run) != settledRuns_.end();
    withdrawSpentUndo();
}

void AskModel::runSettled(AskRunId run) {
    settledRuns_.push_back(run);
    // Only the last eight are kept; the ninth pushes out the oldest. They matter only for a run
    // that settles before offerUndo learns its identifier.
    if (settledRuns_.size() > 8) settledRuns_.pop_front();
    // Another run is remembered above but changes nothing in the panel.
    if (undoRun_ != run) return;
    undoSettled_ = true;
    withdrawSpentUndo();
    Q_EMIT changed();
}

void AskModel::historyChanged() {
    if (!undoRun_) return;
    withdrawSpentUndo();
    Q_EMIT changed();
}

// Drops the offer once the run has settled and the history no longer holds it, or there is no
// history. An unsettled run is left alone whatever the history says. The callers emit `changed`.
void AskModel::withdrawSpentUndo() {
    if (undoRun_ && undoSettled_ && (!history_ || history_->standing(*undoRun_) == AskRunHistory::Standing::none))
        undoRun_.reset();
}

void AskModel::undoRun() {
    if (!canUndo()) return;
    const AskRunId run = *undoRun_;
    // Withdrawn before the history is called, so a historyChanged that comes back during the undo
    // finds no offer, and a second press does nothing.
    undoRun_.reset();
    Q_EMIT changed();
    history_->undoRun(run);
}

// ---- texts

std::string AskModel::text(AskRefusal refusal) {
    switch (refusal) {
        case AskRefusal::off: return L("Ask is turned off on the server right now.");
        case AskRefusal::dailyLimit: return L("You’ve reached today’s limit for Ask. It starts again tomorrow.");
        case AskRefusal::monthlyCap: return L("Ask has reached its limit for this month.");
        case AskRefusal::unavailable: return L("Ask isn’t available right now. Try again in a moment.");
        case AskRefusal::badRequest: return L("The server couldn’t read this request.");
        case AskRefusal::offline:
            return L("There’s no connection to the Ask server. Check the internet connection and try again.");
        case AskRefusal::noServer: return L("This build of Varomel has no Ask server to send requests to.");
        case AskRefusal::badReply:
            return L("The server’s answer couldn’t be read. A newer version of Varomel may be needed.");
    }
    // Reached only by a value outside the cases above, which is treated like an unreadable answer.
    return L("The server’s answer couldn’t be read. A newer version of Varomel may be needed.");
}

std::string AskModel::text(const AskPlan::Problem& problem) { return AskPlanProblem(problem).message(); }

std::vector<std::string> AskModel::examples() {
    return {L("Copy all the PDF files to a new folder called backup"),
            L("How many files are in the left and right panes?"),
            L("What are the 5 largest files here, including subfolders?"),
            L("Which files are only on the left?"),
            L("Zip the selected files"),
            L("Show the breakdown of Documents")};
}

}  // namespace varomel::app
