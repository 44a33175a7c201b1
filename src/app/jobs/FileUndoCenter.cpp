#include "app/jobs/FileUndoCenter.h"

#include "core/localization/DisplayText.h"
#include "core/localization/L10n.h"
#include "core/operations/FileUndo.h"

#include <algorithm>

namespace varomel::app {

FileUndoCenter::FileUndoCenter(QObject* parent) : QObject(parent) {}

FileUndoCenter::~FileUndoCenter() = default;

void FileUndoCenter::setServices(const OperationServices& services) {
    services_ = services;
    // The jobs' reports carry no undo changes; nothing of theirs is recorded anyway.
    services_.undo = nullptr;
    services_.undoTag.reset();
}

namespace {

// Whether a pane showing `folder` shows the item at `item`, or stands inside it.
bool showsItem(const Path& folder, const Path& item) {
    const std::string shown = folder.lexically_normal().native();
    const std::string at = item.lexically_normal().native();
    if (item.lexically_normal().parent_path().native() == shown) return true;
    return shown == at || (shown.size() > at.size() && shown.compare(0, at.size(), at) == 0 && shown[at.size()] == '/');
}

}  // namespace

std::optional<FileUndoCenter::Note> FileUndoCenter::unseenNote(const Done& done, const std::vector<Path>& shown) {
    std::vector<std::string> lines;
    std::int64_t items = 0;
    bool seen = false;
    const auto see = [&](const Path& item) {
        seen = seen || std::any_of(shown.begin(), shown.end(), [&](const Path& folder) { return showsItem(folder, item); });
    };
    const auto folderOf = [](const Path& item) { return DisplayText::displayPath(item.parent_path().native()); };
    const auto nameOf = [](const Path& item) { return DisplayText::shortenedName(item.filename().native()); };
    for (const auto& change : done.changes) {
        std::string line;
        if (const auto* trashed = std::get_if<UndoChange::Trashed>(&change.value)) {
            see(trashed->original);
            line = L("“%@” was moved from %@ to the Trash.", nameOf(trashed->original), folderOf(trashed->original));
        } else if (const auto* created = std::get_if<UndoChange::Created>(&change.value)) {
            see(created->url);
            line = L("“%@” was put back into %@.", nameOf(created->url), folderOf(created->url));
        } else if (const auto* moved = std::get_if<UndoChange::Moved>(&change.value)) {
            see(moved->from);
            see(moved->to);
            line = L("“%@” was moved to %@.", nameOf(moved->to), folderOf(moved->to));
        } else {
            continue;  // a folder made or removed again around items of its own
        }
        if (++items <= 3) lines.push_back(std::move(line));
    }
    if (seen || items == 0) return std::nullopt;
    if (items > 3) lines.push_back(L("…and %lld more.", static_cast<long long>(items - 3)));
    std::string body;
    for (const auto& line : lines) body += (body.empty() ? "" : "\n") + line;
    return Note{done.redone ? L("Redone: %@", done.name) : L("Undone: %@", done.name), body};
}

void FileUndoCenter::push(std::deque<Entry>& stack, Entry entry) {
    stack.push_back(std::move(entry));
    while (stack.size() > levels) stack.pop_front();
}

void FileUndoCenter::record(const UndoRecord& record, std::optional<Tag> tag) {
    // A new operation makes what was undone before it impossible to redo, even one that changed
    // nothing (every item skipped): Redo would replay over what the user just chose.
    const bool hadRedo = !redoStack_.empty();
    redoStack_.clear();
    if (!record.isEmpty()) {
        ++recorded_;
        push(undoStack_, Entry{record.name, std::make_shared<Box>(Box{record}), tag});
    }
    if (hadRedo || !record.isEmpty()) Q_EMIT changed();
}

void FileUndoCenter::forget(const std::shared_ptr<Box>& changes) {
    for (auto* stack : {&undoStack_, &redoStack_})
        stack->erase(std::remove_if(stack->begin(), stack->end(), [&](const Entry& e) { return e.changes == changes; }),
                     stack->end());
}

void FileUndoCenter::removeAllActions() {
    undoStack_.clear();
    redoStack_.clear();
    Q_EMIT changed();
}

std::string FileUndoCenter::undoActionName() const { return canUndo() ? undoStack_.back().name : std::string(); }
std::string FileUndoCenter::redoActionName() const { return canRedo() ? redoStack_.back().name : std::string(); }

std::vector<std::optional<FileUndoCenter::Tag>> FileUndoCenter::undoTags() const {
    std::vector<std::optional<Tag>> tags;
    for (auto it = undoStack_.rbegin(); it != undoStack_.rend(); ++it) tags.push_back(it->tag);
    return tags;
}

std::string FileUndoCenter::undoMenuTitle() const { return canUndo() ? L("Undo %@", undoActionName()) : L("Undo"); }
std::string FileUndoCenter::redoMenuTitle() const { return canRedo() ? L("Redo %@", redoActionName()) : L("Redo"); }

void FileUndoCenter::undo() {
    if (!canUndo()) return;
    Entry entry = undoStack_.back();
    undoStack_.pop_back();
    direction_ = Direction::undoing;
    revert(entry);
    direction_ = Direction::none;
    Q_EMIT changed();
}

void FileUndoCenter::redo() {
    if (!canRedo()) return;
    Entry entry = redoStack_.back();
    redoStack_.pop_back();
    direction_ = Direction::redoing;
    revert(entry);
    direction_ = Direction::none;
    Q_EMIT changed();
}

void FileUndoCenter::revert(const Entry& entry) {
    // The opposite step replays whatever this job manages to take back, which is known only when
    // the job has run; it is queued behind this job, so it never reads the box too early.
    auto inverse = std::make_shared<Box>();
    push(direction_ == Direction::undoing ? redoStack_ : undoStack_, Entry{entry.name, inverse, entry.tag});
    queue_.push_back(Step{entry.name, entry.changes, inverse, entry.tag, direction_, recorded_});
    next();
}

void FileUndoCenter::keep(const Step& step, const UndoRecord& remaining) {
    auto& stack = step.direction == Direction::redoing ? redoStack_ : undoStack_;
    // Entries recorded since the step was chosen stay above it: they are newer.
    const auto newer = static_cast<std::size_t>(std::max<std::int64_t>(0, recorded_ - step.recordedBefore));
    // A redo history emptied by a newer operation takes nothing back in.
    if (step.direction == Direction::redoing && newer > 0) return;
    const auto at = stack.end() - static_cast<std::ptrdiff_t>(std::min(newer, stack.size()));
    stack.insert(at, Entry{step.name, std::make_shared<Box>(Box{remaining}), step.tag});
    while (stack.size() > levels) stack.pop_front();
}

void FileUndoCenter::next() {
    while (!running_ && !queue_.empty()) {
        Step step = queue_.front();
        queue_.pop_front();
        // An undo that took nothing back leaves nothing to redo: its entry goes, rather than
        // offering a step that would do nothing.
        if (!step.from->record || step.from->record->isEmpty()) {
            forget(step.inverse);
            Q_EMIT changed();
            continue;
        }

        running_ = true;
        auto record = *step.from->record;
        auto outcome = std::make_shared<UndoOutcome>();
        auto trash = trash_;
        auto* running = OperationRunner::run(services_, L("Undoing “%@”", step.name), L("Undo"), step.name, window_,
                                             [record, outcome, trash](const OperationContext& context) {
                                                 OperationContext undoing = context;
                                                 undoing.trash = trash;
                                                 *outcome = FileUndo::revert(record, undoing);
                                                 OperationReport report;
                                                 report.failures = outcome->problems;
                                                 report.cancelled = context.isCancelled();
                                                 report.tally = FileUndo::tally(record, *outcome);
                                                 report.advice = FileUndo::adviceOn(*outcome);
                                                 return report;
                                             });
        connect(running, &Job::ended, running, [self = QPointer<FileUndoCenter>(this), step, outcome] {
            step.inverse->record = outcome->inverse;
            if (!self) return;
            // Refused (the item had changed since): the report said why, and the opposite step
            // is not offered, as it would find nothing to replay.
            if (outcome->inverse.isEmpty()) self->forget(step.inverse);
            if (!outcome->remaining.isEmpty()) self->keep(step, outcome->remaining);
            if (self->onFinished_)
                self->onFinished_(Done{step.name, step.direction == Direction::redoing, FileUndo::placesNow(*outcome),
                                       outcome->inverse.changes});
            self->running_ = false;
            self->next();
            Q_EMIT self->changed();
        });
    }
}

}  // namespace varomel::app
