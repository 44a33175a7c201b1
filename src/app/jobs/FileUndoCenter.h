#pragma once

// The application's one history of file operations, apart from the undo of text being edited.
//
//   FileUndoCenter undo;                        // one per application, made with the main window
//   undo.setServices(services);                 // dialogs and question bridge for its jobs
//   undo.setWindow(mainWindow);                 // its jobs' panels and alerts belong to it
//   undo.setOnFinished([this](const FileUndoCenter::Done& done) { refreshPanes(); select(done.places); });
//   OperationServices services{.dialogs = dialogs, .questions = &questions, .undo = &undo, .jobs = &jobs};
//
// record() adds an entry (a record without changes adds none) and empties the Redo history; at most 30 are kept, the oldest
// dropped first. An entry may carry a tag (an Ask run's id) that stays with it through Undo and
// Redo, so that whoever made a group of entries can find exactly those again. undo() and redo() change the history at once and queue a job that takes the
// changes back through the operation runner; jobs run one at a time, in the order chosen, and
// onFinished runs after each. Redo replays what its undo job actually took back; a Redo chosen
// while that job still runs waits for it. What a job could not take back only because the Trash
// refused its items stays in the history as the same entry, so it can be tried again. Menu
// titles: undoMenuTitle() / redoMenuTitle().
// FileUndoCommands routes the Edit menu's Undo and Redo here when no text field takes them.
// UI thread only.

#include "app/jobs/OperationRunner.h"
#include "core/operations/OperationContext.h"
#include "core/operations/UndoRecord.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace varomel::app {

class FileUndoCenter : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t levels = 30;

    explicit FileUndoCenter(QObject* parent = nullptr);
    ~FileUndoCenter() override;

    void setServices(const OperationServices& services);
    void setWindow(QWidget* window) { window_ = window; }
    // What one undo or redo job did.
    struct Done {
        std::string name;  // the entry's ("New Folder")
        bool redone = false;
        // Where the items it put back are now, for the panes to select them.
        std::vector<Path> places;
        // What it changed on disk, each change told by what it took back.
        std::vector<UndoChange> changes;
    };
    // Runs after each job, for the panes to show what it did.
    using Finished = std::function<void(const Done& done)>;
    // What to tell of a job whose changes no pane shows (none of the `shown` folders holds an
    // item it changed, nor lies inside one), so that it does not go unseen: a headline naming
    // the entry and a line for each of the first items. None where a pane shows one.
    struct Note {
        std::string headline, body;
    };
    static std::optional<Note> unseenNote(const Done& done, const std::vector<Path>& shown);
    void setOnFinished(Finished onFinished) { onFinished_ = std::move(onFinished); }
    // How undo takes away items that an operation created; the Trash unless replaced (self-test).
    void setTrash(TrashFunction trash) { trash_ = std::move(trash); }
    const TrashFunction& trash() const { return trash_; }

    using Tag = std::int64_t;

    void record(const UndoRecord& record, std::optional<Tag> tag = std::nullopt);
    // Forgets every entry of both histories; jobs already queued still run.
    void removeAllActions();

    bool canUndo() const { return !undoStack_.empty(); }
    bool canRedo() const { return !redoStack_.empty(); }
    // The name of the entry that Undo (Redo) would take; empty when there is none.
    std::string undoActionName() const;
    std::string redoActionName() const;
    // The tags of the entries Undo would take, newest first (none for an untagged entry).
    std::vector<std::optional<Tag>> undoTags() const;
    // "Undo Copy", or "Undo" alone when there is nothing to undo; the same for Redo.
    std::string undoMenuTitle() const;
    std::string redoMenuTitle() const;

    void undo();
    void redo();

    // No job runs or waits.
    bool isIdle() const { return !running_ && queue_.empty(); }
    // Entries recorded since the start; only grows.
    std::int64_t recorded() const { return recorded_; }

Q_SIGNALS:
    // The history or the job queue changed (menus revalidate).
    void changed();

private:
    // What a job takes back: filled when the job before it in the queue has finished.
    struct Box {
        std::optional<UndoRecord> record;
    };
    struct Entry {
        std::string name;
        std::shared_ptr<Box> changes;
        std::optional<Tag> tag;
    };
    enum class Direction { none, undoing, redoing };

    void push(std::deque<Entry>& stack, Entry entry);
    void revert(const Entry& entry);
    // Takes the entry whose changes are these out of both histories.
    void forget(const std::shared_ptr<Box>& changes);
    void next();

    OperationServices services_;
    QPointer<QWidget> window_;
    Finished onFinished_;
    TrashFunction trash_ = moveToTrash;

    std::deque<Entry> undoStack_;  // newest last
    std::deque<Entry> redoStack_;
    Direction direction_ = Direction::none;

    struct Step {
        std::string name;
        std::shared_ptr<Box> from;
        std::shared_ptr<Box> inverse;
        std::optional<Tag> tag;
        Direction direction;
        // Entries recorded when the step was chosen: what it leaves for another attempt goes back
        // below any recorded since.
        std::int64_t recordedBefore;
    };
    // Puts what a step could not take back yet into the history it came from.
    void keep(const Step& step, const UndoRecord& remaining);

    std::deque<Step> queue_;
    bool running_ = false;
    std::int64_t recorded_ = 0;
};

}  // namespace varomel::app
