#pragma once

#include "core/ask/AskContext.h"
#include "core/ask/AskItemList.h"
#include "core/ask/AskIntent.h"
#include "core/ask/AskQuestion.h"
#include "core/ask/AskReply.h"
#include "core/model/Error.h"
#include "core/model/SortSpec.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace varomel {

// What Ask will do for one request: steps on real items of the panes, in running order, with
// what the preview and the panel need to know about them, and a fingerprint of every place the
// steps touch, taken when the plan was made. A plan is a value: it never refers back to the
// panes, and `targetsAreUnchanged` is its only link to the file system as it is now.
struct AskPlan {
    enum class Kind { copy, move };

    // The items of a plan and of its steps: picked from the pane's items, so that a plan over a
    // pane of many items copies no path.
    using ItemList = AskItemList;

    // The steps. Their order in `Step` is the order the main window's runner switches over.
    struct CreateFolder { Path folder; bool operator==(const CreateFolder&) const = default; };
    struct Transfer {
        Kind kind = Kind::copy;
        ItemList items;
        Path into;
        bool operator==(const Transfer&) const = default;
    };
    struct Select { ItemList items; bool operator==(const Select&) const = default; };
    struct Open { Path folder; bool otherPane = false; bool operator==(const Open&) const = default; };
    struct Breakdown { Path folder; bool otherPane = false; bool operator==(const Breakdown&) const = default; };
    struct Find { std::string patterns; Path in; bool operator==(const Find&) const = default; };
    struct Sort { SortColumn column = SortColumn::name; bool operator==(const Sort&) const = default; };
    struct ShowHidden { bool show = false; bool operator==(const ShowHidden&) const = default; };
    struct SameFolder { Path folder; bool operator==(const SameFolder&) const = default; };
    struct FolderSizes { ItemList items; bool operator==(const FolderSizes&) const = default; };
    struct QuickLook { ItemList items; bool operator==(const QuickLook&) const = default; };
    struct Reveal { ItemList items; bool operator==(const Reveal&) const = default; };
    struct NewTextFile { Path file; bool operator==(const NewTextFile&) const = default; };
    struct Duplicate { ItemList items; bool operator==(const Duplicate&) const = default; };
    struct NewFolderWithItems {
        Path folder;
        ItemList items;
        bool operator==(const NewFolderWithItems&) const = default;
    };
    struct Compress {
        ItemList items;
        Path into;  // the new archive
        bool operator==(const Compress&) const = default;
    };
    struct Extract {
        Path archive;
        Path into;
        bool operator==(const Extract&) const = default;
    };
    struct Trash { ItemList items; bool operator==(const Trash&) const = default; };
    struct Rename {
        Path item;
        std::string to;  // a name, never a path
        bool operator==(const Rename&) const = default;
    };
    struct BatchRename {
        ItemList items;
        std::optional<std::string> nameTemplate;
        std::optional<std::string> find;
        std::optional<std::string> replace;
        bool operator==(const BatchRename&) const = default;
    };
    struct Sync { Path first; Path second; bool operator==(const Sync&) const = default; };
    struct Answer { AskQuestion question; bool operator==(const Answer&) const = default; };
    struct OpenFiles { ItemList items; bool operator==(const OpenFiles&) const = default; };
    struct ViewFile { Path file; bool operator==(const ViewFile&) const = default; };
    struct EditFile { Path file; bool operator==(const EditFile&) const = default; };
    struct CopyNames { ItemList items; bool operator==(const CopyNames&) const = default; };
    struct CopyPaths { ItemList items; bool operator==(const CopyPaths&) const = default; };
    struct Deselect { ItemList items; bool operator==(const Deselect&) const = default; };
    struct AddFavorite { Path folder; bool operator==(const AddFavorite&) const = default; };
    struct ViewOption {
        AskIntent::ViewOption option = AskIntent::ViewOption::directoriesFirst;
        std::optional<bool> on;  // none: the request did not say
        bool operator==(const ViewOption&) const = default;
    };
    struct SwapPanes { bool operator==(const SwapPanes&) const = default; };
    struct NewTab { bool operator==(const NewTab&) const = default; };
    struct InvertSelection { bool operator==(const InvertSelection&) const = default; };
    struct GoBack { bool operator==(const GoBack&) const = default; };
    struct GoForward { bool operator==(const GoForward&) const = default; };
    struct GoUp { bool operator==(const GoUp&) const = default; };
    struct CloseTab { bool operator==(const CloseTab&) const = default; };

    using Step = std::variant<CreateFolder, Transfer, Select, Open, Breakdown, Find, Sort, ShowHidden, SameFolder,
                              FolderSizes, QuickLook, Reveal, NewTextFile, Duplicate, NewFolderWithItems, Compress,
                              Extract, Trash, Rename, BatchRename, Sync, Answer, OpenFiles, ViewFile, EditFile,
                              CopyNames, CopyPaths, Deselect, AddFavorite, ViewOption, SwapPanes, NewTab,
                              InvertSelection, GoBack, GoForward, GoUp, CloseTab>;

    // Why no plan could be made. Data only: the panel words each case (AskPlanProblem).
    struct Unsupported { std::optional<std::string> reason; bool operator==(const Unsupported&) const = default; };
    struct Unclear { AskUnclear part; bool operator==(const Unclear&) const = default; };
    struct InvalidPattern { std::string pattern; bool operator==(const InvalidPattern&) const = default; };
    struct InvalidFolderName { std::string name; bool operator==(const InvalidFolderName&) const = default; };
    struct FolderMissing { std::string name; bool operator==(const FolderMissing&) const = default; };
    struct NameTaken { std::string name; bool operator==(const NameTaken&) const = default; };
    struct NoMatch {
        std::string patterns;
        std::string folder;
        bool operator==(const NoMatch&) const = default;
    };
    struct NeedsOneItem { std::int64_t count = 0; bool operator==(const NeedsOneItem&) const = default; };
    struct InvalidName { std::string name; bool operator==(const InvalidName&) const = default; };
    struct NoArchives { std::string patterns; bool operator==(const NoArchives&) const = default; };
    struct NothingSelected {
        AskContext::Side side = AskContext::Side::left;
        std::string folder;
        bool operator==(const NothingSelected&) const = default;
    };
    struct NeedsOneFile { std::int64_t count = 0; bool operator==(const NeedsOneFile&) const = default; };
    struct DestinationIsSource { bool operator==(const DestinationIsSource&) const = default; };

    using Problem = std::variant<Unsupported, Unclear, InvalidPattern, InvalidFolderName, FolderMissing, NameTaken,
                                 NoMatch, NeedsOneItem, InvalidName, NoArchives, NothingSelected, NeedsOneFile,
                                 DestinationIsSource>;

    // The lines of a fingerprint, one per target in the order of `currentFingerprint`. The lines of
    // the plan's items may be kept by the readings they were read for and shared with the other
    // plans of the request, so a plan made at a keystroke copies none of them.
    class Fingerprint {
    public:
        Fingerprint() = default;
        Fingerprint(std::vector<std::string> lines) : more_(std::move(lines)) {}

        std::size_t size() const { return items_.size() + more_.size(); }
        bool empty() const { return size() == 0; }
        const std::string& operator[](std::size_t index) const {
            return index < items_.size() ? (*kept_)[items_.origin(index)] : more_[index - items_.size()];
        }
        friend bool operator==(const Fingerprint& a, const Fingerprint& b);

    private:
        friend struct AskPlan;
        std::shared_ptr<const std::vector<std::string>> kept_;  // by origin; the lines of `items_`
        ItemList items_;
        std::vector<std::string> more_;
    };

    std::vector<Step> steps;
    ItemList items;             // the existing items the plan acts on; empty for questions
    std::string patterns;       // the cleaned patterns joined by "; "
    Path otherFolder;           // the folder of the pane that is not `side`
    AskContext::Side side = AskContext::Side::left;  // the pane whose items the plan reads and where it runs
    std::optional<Path> sourceFolder;                // that pane's folder when the plan was made
    AskIntent::Scope scope = AskIntent::Scope::matching;
    std::optional<Path> home;
    Fingerprint fingerprint;  // taken when the plan was made; empty for questions

    bool operator==(const AskPlan&) const = default;

    // --- Classification

    // Every step only shows, selects nothing new and opens at most one document.
    bool isReadOnly() const;
    // The plan may run without the user pressing Run: it changes nothing, or it only creates new
    // folders and text files directly in its own folder and selects.
    bool runsAtOnce() const;
    // Whether opening the item with its default application opens a document rather than running
    // a program, a script, a launcher or an installer. Only a regular file without an execute
    // bit whose every known type is a document type counts.
    static bool opensAsDocument(const Path& item);

    // --- Fingerprint

    // The fingerprint lines of items read for an earlier plan of the same request: the plans
    // made while the user edits the patterns read no item a second time. Places that steps create
    // or write are always read anew. Plans made at the same time may share one.
    class Readings {
    public:
        // The lines of `items`, by origin: those read before, and those not yet read through
        // `read(path)`, kept for the next plan.
        using Read = std::function<std::string(const std::string& path)>;
        std::shared_ptr<const std::vector<std::string>> lines(const ItemList& items, const Read& read);

    private:
        struct Kept {
            std::shared_ptr<const std::vector<FlatPath>> origins;
            std::shared_ptr<std::vector<std::string>> lines;  // an empty line: not read yet
        };
        std::mutex mutex_;
        std::vector<Kept> kept_;  // the newest last; a few lists at most
    };

    // One line per target as it is now (links not followed): "<path> missing", or
    // "<path> folder|file <size> <modification seconds> <device>:<inode>". With `readings`, an
    // item read before keeps that earlier line.
    Fingerprint currentFingerprint(Readings* readings = nullptr) const;
    bool targetsAreUnchanged() const { return currentFingerprint() == fingerprint; }

    // --- Preview

    // One line per step, in step order.
    std::vector<std::string> lines() const;
    // None, one or two lines saying which items the plan acts on and where they are.
    std::vector<std::string> scopeLines() const;
    std::string describe(const Step& step) const;
    // A folder's path for texts: the home folder as "~", long paths shortened to their first
    // component, "…" and their last two. Components are shown in their visible form.
    static std::string displayPath(const Path& folder, const std::optional<Path>& home);
    // "3 files", "2 folders" or "5 items" (links and missing items count as files).
    static std::string count(const ItemList& items);
    static std::string title(AskIntent::ViewOption option);

    // --- Planning (reads the file system, never writes; throws AskPlanProblem)

    // `patterns`: the pattern text as the user edited it, which replaces the intent's patterns;
    // none while the field is unedited.
    static AskPlan make(const AskIntent& intent, const std::optional<AskUnclear>& unclear,
                        const std::optional<std::string>& patterns, const AskContext& context,
                        Readings* readings = nullptr);
    // The same for a pane given by its values; never takes the question path.
    static AskPlan make(const AskIntent& intent, const std::optional<AskUnclear>& unclear,
                        const std::optional<std::string>& patterns, const Path& activeFolder, const Path& otherFolder,
                        const ItemList& items, const ItemList& selection, AskContext::Side side,
                        const Path& home, bool hiddenShown, Readings* readings = nullptr);
    // A plan of one answer step for a question intent.
    static AskPlan question(const AskIntent& intent, const std::optional<std::string>& patterns,
                            const AskContext& context, AskContext::Side side);

private:
    // Each place that a step creates or writes, in step order; the fingerprint reads the plan's
    // items, then these.
    std::vector<Path> placesWritten() const;
    // How many of `items` are folders.
    std::size_t foldersAmongItems() const;
    // `count` of a step's items.
    std::string itemCount(const ItemList& of) const;
    static std::string countText(std::size_t folders, std::size_t items);
};

// The planner's one error: a problem with the request, worded for the Ask panel.
class AskPlanProblem : public Error {
public:
    explicit AskPlanProblem(AskPlan::Problem problem) : problem_(std::move(problem)) {}
    const AskPlan::Problem& problem() const { return problem_; }
    template <typename Case>
    const Case* as() const { return std::get_if<Case>(&problem_); }
    std::string message() const override;

private:
    AskPlan::Problem problem_;
};

}  // namespace varomel
